// "Heave Plot", a scene probe: from the first frame in which its sea state holds a block, it
// records each frame the box's height (its matrix's centre) and the water's height under that
// centre; once it has its frame count it writes them as a CSV table and a PNG plot. Its value
// is the number of frames recorded.
#pragma once
#include <string>
#include <vector>

#include "BuiltinChannels.h"
#include "ChannelExtension.h"
#include "PluginExport.h"

class Daz_HeavePlot;
CHANNEL_CLASS_NAME(Daz_HeavePlot);

struct HeaveSample {
  double time;  // the ocean-state clock
  float box, water;
};

// "frame,time,box,water" and one line a sample, frames from 0.
PLUGIN_EXPORT std::string HeaveTable(const std::vector<HeaveSample>& samples);
// Both heights against time, the water blue and the box orange, with a legend; false when it
// cannot be written.
PLUGIN_EXPORT bool WriteHeavePicture(const std::string& path, const std::vector<HeaveSample>& samples);

class PLUGIN_EXPORT Daz_HeavePlot : public ChannelExtension<Daz_HeavePlot>, public Daz_FloatChannel {
 public:
  static constexpr const char* kTypeName = "Heave Plot";
  static constexpr GUID kType = {0xC52E9A13, 0x4F7B, 0x4D6A, {0xB8, 0x20, 0x5E, 0x91, 0xA3, 0x6C, 0x07, 0xF4}};
  enum Link : unsigned { kMotion, kSea, kFrames, kPicture, kTable };

  Daz_HeavePlot();
  void CallChannel() override;
  const std::vector<HeaveSample>& Samples() const { return _samples; }

 private:
  void Write();

  std::vector<HeaveSample> _samples;
  bool _written = false;
};
