/*
 * Keeps a list of distinct, non-null channels in the order they were added, and passes it on for
 * saving. Removing a channel only forgets the pointer and does not delete the channel.
 */
#include "PoolGroup.h"

#include <algorithm>

#include "FileIO.h"

bool R3o_PoolGroup::AddChannel(R3o_Channel* channel) {
  if (!channel || std::find(_channels.begin(), _channels.end(), channel) != _channels.end()) return false;
  _channels.push_back(channel);
  return true;
}

void R3o_PoolGroup::RemoveChannel(R3o_Channel* channel) {
  _channels.erase(std::remove(_channels.begin(), _channels.end(), channel), _channels.end());
}

bool R3o_PoolGroup::SaveToFile(const char* fileName, std::string& error) {
  if (!fileName || !*fileName) {
    error = "no file name";
    return false;
  }
  return SaveChannelsToFile(_channels, true, fileName, error);
}
