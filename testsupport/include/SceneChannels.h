// Channels made in a test's scene by type name, with their values set.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "BuiltinChannels.h"
#include "Scene.h"

namespace channelstest {

// A new channel of the type (display name or GUID) as the class T; a failure is reported.
template <class T>
T* MakeChannel(R3oScene& scene, const std::string& type) {
  std::string error;
  R3o_Channel* c = scene.CreateChannel(type, &error);
  EXPECT_NE(c, nullptr) << error;
  T* typed = dynamic_cast<T*>(c);
  EXPECT_TRUE(!c || typed) << type << " is not of the class asked for";
  return typed;
}

inline Daz_FloatChannel* MakeValue(R3oScene& scene, float value) {
  auto* c = MakeChannel<Daz_FloatChannel>(scene, "Value");
  if (c) c->SetFloat(value);
  return c;
}

inline Daz_VectorChannel* MakeVector(R3oScene& scene, float x, float y, float z) {
  auto* c = MakeChannel<Daz_VectorChannel>(scene, "Value Vector");
  if (c) c->SetVector(D3DXVECTOR3(x, y, z));
  return c;
}

}  // namespace channelstest
