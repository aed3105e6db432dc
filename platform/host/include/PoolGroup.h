// Pool groups: named sets of a scene's channels that the engine finds by name and instance
// and that save their channels alone, as a scene file. A pool group is a membership of its
// own: the channel keeps its channel group (the one its relative file names come from).
#pragma once
#include <string>
#include <vector>

class R3o_Channel;

class R3o_PoolGroup {
 public:
  explicit R3o_PoolGroup(const char* name) : _name(name ? name : "") {}

  const char* GetName() const { return _name.c_str(); }
  // A channel joins once; false for null or one the group holds already.
  bool AddChannel(R3o_Channel* channel);
  void RemoveChannel(R3o_Channel* channel);
  const std::vector<R3o_Channel*>& Channels() const { return _channels; }

  // Writes the group's channels, in the order they joined, as a scene file; a link to a
  // channel outside the group is saved empty. False when a channel cannot be saved or the
  // file cannot be written, with the reason in error.
  bool SaveToFile(const char* fileName, std::string& error);
  bool SaveToFile(const char* fileName) {
    std::string ignored;
    return SaveToFile(fileName, ignored);
  }

 private:
  std::string _name;
  std::vector<R3o_Channel*> _channels;
};
