// Fuzz target: any bytes as a received packet at both handlers, then every kind of field read
// from the payload they published; and the same bytes as an endpoint's internal message and as
// an unconnected ping or pong. Nothing may read beyond the bytes or crash.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Daz_BespokeDatagramSink.h"
#include "Daz_Datagram.h"
#include "Daz_DatagramSink.h"
#include "Daz_ParticipantTag.h"
#include "PluginLoader.h"
#include "RakNetWire.h"
#include "Scene.h"
#include "VaraRavu.h"

namespace {

struct Handlers {
  Handlers() {
    std::vector<std::string> errors;
    plugins.LoadFolder(DefaultPluginFolder(), errors);
    generic = dynamic_cast<Daz_DatagramSink*>(scene.CreateChannel(Daz_DatagramSink::TypeGuid()));
    custom = dynamic_cast<Daz_BespokeDatagramSink*>(scene.CreateChannel(Daz_BespokeDatagramSink::TypeGuid()));
    payload = dynamic_cast<Daz_Datagram*>(scene.CreateChannel(Daz_Datagram::TypeGuid()));
    if (!generic || !custom || !payload) std::abort();
    for (Daz_DatagramSink* sink : {static_cast<Daz_DatagramSink*>(generic), static_cast<Daz_DatagramSink*>(custom)}) {
      sink->SetChild(scene.CreateChannel(Daz_ParticipantTag::TypeGuid()), 0);
      sink->SetChild(scene.CreateChannel(HostTypes::Value), 1);
      sink->SetChild(payload, 2);
      sink->SetChild(scene.CreateChannel(HostTypes::Value), 3);
    }
    for (int link = 4; link < generic->GetChildCount(); ++link)
      generic->SetChild(scene.CreateChannel(HostTypes::Value), link);
    for (int p = 0; p < 156; ++p) custom->SetChild(scene.CreateChannel(HostTypes::Value), 4, p);
    value = static_cast<Daz_FloatChannel*>(scene.CreateChannel(HostTypes::Value));
    text = static_cast<Daz_StringChannel*>(scene.CreateChannel(HostTypes::Text));
    vector = static_cast<Daz_VectorChannel*>(scene.CreateChannel(HostTypes::ValueVector));
    matrix = static_cast<Daz_MatrixChannel*>(scene.CreateChannel(HostTypes::Matrix));
  }
  PluginRegistry plugins;
  R3oScene scene{&plugins};
  Daz_DatagramSink* generic = nullptr;
  Daz_BespokeDatagramSink* custom = nullptr;
  Daz_Datagram* payload = nullptr;
  Daz_FloatChannel* value = nullptr;
  Daz_StringChannel* text = nullptr;
  Daz_VectorChannel* vector = nullptr;
  Daz_MatrixChannel* matrix = nullptr;
  unsigned char sink[64] = {};  // where parsed payloads are touched
};

std::filesystem::path g_scratch;

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
  if (!g_scratch.empty()) std::filesystem::remove_all(g_scratch, ignored);
}

}  // namespace

// The text reads log into the working folder: work in a scratch folder of our own.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string pattern = (std::filesystem::temp_directory_path() / "channels-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) && chdir(pattern.c_str()) == 0) {
    g_scratch = pattern;
    std::atexit(RemoveScratch);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Handlers* h = new Handlers;
  static unsigned runs = 0;
  if (++runs % 1000 == 0) std::remove(Daz_Datagram::kLogFile);
  // The engine's bytes, exactly as long as the packet, gone once the handlers return.
  unsigned char* bytes = new unsigned char[size ? size : 1];
  if (size) std::memcpy(bytes, data, size);
  Packet packet;
  packet.playerIndex = 1;
  packet.playerId = {0x0100007Fu, 1};
  packet.length = static_cast<uint32_t>(size);
  packet.bitSize = static_cast<uint32_t>(size * 8u);
  packet.data = bytes;
  h->generic->HandlePacket(nullptr, nullptr, &packet);
  h->custom->HandlePacket(nullptr, nullptr, &packet);
  RakNet::Wire::InternalMessage internal;
  if (RakNet::Wire::ParseInternal(bytes, size, internal) && internal.payloadLength)
    std::memcpy(h->sink, internal.payload, internal.payloadLength < sizeof(h->sink) ? internal.payloadLength : sizeof(h->sink));
  RakNet::Wire::OfflineMessage offline;
  if (RakNet::Wire::ParseOffline(bytes, size, offline) && offline.payloadLength)
    std::memcpy(h->sink, offline.payload, offline.payloadLength < sizeof(h->sink) ? offline.payloadLength : sizeof(h->sink));
  delete[] bytes;
  h->payload->Read(h->value);
  h->payload->Read(h->text);
  h->payload->Read(h->vector);
  h->payload->Read(h->matrix);
  h->payload->Read(h->text);
  return 0;
}
