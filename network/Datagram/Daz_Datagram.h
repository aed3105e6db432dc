// One network packet: a bit stream that channels write typed values into and read them back
// from. Layout: an optional time-stamp header (26 and the sender's 32-bit millisecond clock),
// a message id byte (the first value v as the low 8 bits of (int)(v + 100)), then each field
// in the order written: value 4-byte float, text (length + 1 as a float, then the bytes and
// the NUL), vector 3 floats, matrix 16 floats row by row; all little-endian, byte-aligned.
// Received packets are wrapped read-only; the content lives only at run time.
#pragma once
#include <cstdint>

#include "BitStream.h"
#include "PluginExport.h"
#include "VaraRavu.h"

class Daz_WireClock;

class PLUGIN_EXPORT Daz_Datagram : public R3o_Channel {
 public:
  // 94656E59-621A-4279-AE7C-C8D66C4EE640
  static GUID TypeGuid() { return {0x94656E59, 0x621A, 0x4279, {0xAE, 0x7C, 0xC8, 0xD6, 0x6C, 0x4E, 0xE6, 0x40}}; }
  static constexpr const char* kLogFile = "NETPAIR_PACKET_pcDebugLogFile.txt";
  // The largest text length + 1 a float carries exactly.
  static constexpr uint32_t kMaxTextField = 1u << 24;

  Daz_Datagram();
  Daz_Datagram(const Daz_Datagram& other);
  Daz_Datagram& operator=(const Daz_Datagram& other);
  ~Daz_Datagram() override;

  RakNet::BitStream& BitStream() { return _stream; }
  int IsReadOnly() const { return _readOnly; }
  void Reset();

  // 0 done; 1 no channel or a read-only packet; text: 3 no text, 2 too long for its length field.
  int Write(Daz_FloatChannel* channel);
  int Write(Daz_StringChannel* channel);
  int Write(Daz_VectorChannel* channel);
  int Write(Daz_MatrixChannel* channel);
  int Write(Daz_WireClock* clock);
  // 0 done; 1 no channel; text: 2 no memory for it. Fields past the end read as 0.
  int Read(Daz_FloatChannel* channel);
  int Read(Daz_StringChannel* channel);
  int Read(Daz_VectorChannel* channel);
  int Read(Daz_MatrixChannel* channel);
  int Read(Daz_WireClock* clock);

  // Wraps received bytes read-only, without copying; 1 for null data.
  int SetData(unsigned char* data, unsigned int bits);
  // When the packet still shows these bytes, it takes its own copy of them (the owner is about
  // to release them).
  void KeepOwnCopyOf(const unsigned char* data);

 private:
  bool AtIdByte() const;
  float ReadFloat();

  RakNet::BitStream _stream;
  int _readOnly = 0;
  int _timeStampWritten = 0;
  // A header was read from the start: the byte behind it is the message id, as it was written.
  bool _headerReadFromStart = false;
};
