// The scene host's probes: small channels of its own that scenes use to see and feed others.
#pragma once
#include <cstdio>
#include <vector>

#include "BuiltinChannels.h"
#include "Defines/FloatToInt.h"

// Picks one of a list by the value on its "Index" link, truncated toward zero; the list's
// default outside the list (not-a-number included).
template <class Base, class Item>
class ListProbe : public Base {
 public:
  ListProbe() {
    ChildCreation index;
    index.acceptedType.typeGuid = index.acceptedType.baseGuid = HostTypes::Value;
    std::snprintf(index.acceptedType.name, sizeof(index.acceptedType.name), "Value");
    std::snprintf(index.linkName, sizeof(index.linkName), "Index");
    index.createIndex = 0;
    this->SetChildCreationCount(1);
    this->SetChildCreateType(index, 0);
  }
  void SetItems(std::vector<Item> items) { _items = std::move(items); }

 protected:
  Item Pick(const Item& outside) {
    auto* index = dynamic_cast<Daz_FloatChannel*>(this->GetChild(0));
    const int i = CoreFramework::FloatToInt(index ? index->GetFloat() : 0.0f);
    return i >= 0 && static_cast<size_t>(i) < _items.size() ? _items[static_cast<size_t>(i)] : outside;
  }

 private:
  std::vector<Item> _items;
};

// "Point List": a vector channel giving the listed point at its index.
class PointList : public ListProbe<Daz_VectorChannel, D3DXVECTOR3> {
 public:
  D3DXVECTOR3 GetVector() override { return Pick(D3DXVECTOR3(0, 0, 0)); }
};

// "Value List": a value channel giving the listed value at its index.
class ValueList : public ListProbe<Daz_FloatChannel, float> {
 public:
  float GetFloat() override { return Pick(0.0f); }
};
