// "ThrongKit": the crowd toolkit's command channel. It draws the debug containers once a
// frame, or turns a linked height texture into the ground crowd behaviours walk on: a gradient
// field (heights 0..1 with downhill directions) or a collideable field (heights in world units
// between two corners). Behaviours reach it through a CrowdChannelParam.
#pragma once
#include <cstdint>

#include "CommandChannel/CommandChannelInterface.h"
#include "CrowdGeometry.h"
#include "PluginExport.h"

class PLUGIN_EXPORT ThrongKitChan : public CommandChannelInterface<ThrongKitChan> {
 public:
  enum Links { TextureLink = 0, MinCornerLink = 1, MaxCornerLink = 2 };
  static const GUID& TypeGuid();

  ThrongKitChan();
  ThrongKitChan(const ThrongKitChan& other);
  ThrongKitChan& operator=(const ThrongKitChan& other);
  ~ThrongKitChan() override;

  void CallChannel() override;
  bool SaveChannel(R3oFileSaver& saver) override;
  bool LoadChannel(R3oFileLoader& loader, R3o_ChannelGroup* group) override;
  void DoDependencyInit(R3o_List* list) override;
  void CCI_CreateChildLinks() override;

  Math::GradientHeightField& GetGradientHeightField() { return gradientField; }
  void CreateGradientHeightField();
  // Maps the corners' x and y onto the gradient grid as it is now: call it after the build.
  void UpdateFieldArea();
  // The cell under (x, y), no interpolation; 0 and (0, 0) outside the grid.
  float GetHeight(float x, float y);
  Math::Vec2 GetDownDir(float x, float y);
  // Built on the first call only; the mode's calls rebuild it.
  Math::CollideableHeightField& GetCollideableHeightField();
  void CreateCollideableHeightField();

  bool IsCollideableBuilt() const { return collideableBuilt; }
  const Math::RectMap& GetFieldMap() const { return fieldMap; }

 private:
  bool Cell(float x, float y, int32_t& ix, int32_t& iy) const;

  Math::GradientHeightField gradientField;
  Math::CollideableHeightField collideableField;
  bool collideableBuilt = false;
  Math::RectMap fieldMap;
};

// A crowd behaviour's handle on a toolkit channel, which may be missing: then there is no
// gradient field, the collideable field is an empty one, and queries answer 0 and (0, 0).
class PLUGIN_EXPORT CrowdChannelParam {
 public:
  CrowdChannelParam(ThrongKitChan* channel = nullptr) : _channel(channel) {}
  explicit CrowdChannelParam(void* channel) : _channel(static_cast<ThrongKitChan*>(channel)) {}

  Math::GradientHeightField* GetGradientHeightField();
  void UpdateHeightFieldArea();
  float GetHeightFieldHeight(float x, float y);
  Math::Vec2 GetHeightFieldDownDir(float x, float y);
  Math::CollideableHeightField& GetCollideableHeightField();

  ThrongKitChan* GetChannel() const { return _channel; }

  static Math::CollideableHeightField dummyCollideableHeigthField;

 private:
  ThrongKitChan* _channel;
};
