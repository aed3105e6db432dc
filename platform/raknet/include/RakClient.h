// The reliable-UDP client: one connection to a server over ENet, serviced by its own network
// thread; received packets wait for Receive on the caller's thread.
#pragma once
#include <cstdint>
#include <memory>

#include "BitStream.h"
#include "RakNetStatistics.h"
#include "RakNetTypes.h"

class RakClient {
 public:
  RakClient();
  ~RakClient();  // disconnects silently and joins the network thread
  RakClient(const RakClient&) = delete;
  RakClient& operator=(const RakClient&) = delete;

  // Starts connecting; true when the attempt is under way (16 or 17 follows). False while
  // connected or connecting, for a host that does not resolve or a socket that cannot be had.
  bool Connect(const char* host, unsigned short serverPort, unsigned short clientPort, unsigned int depreciated,
               int threadSleepTimer);
  // Tells the server (it gets 20), waits at most blockDuration ms for its answer, then closes.
  void Disconnect(unsigned int blockDuration, unsigned char orderingChannel = 0);
  bool IsConnected() const;
  void SetTimeoutTime(uint32_t timeMS);
  void StartOccasionalPing();
  void StopOccasionalPing();
  bool IsOccasionalPing() const;

  PlayerID GetServerID() const;
  // The own address as the server saw it; unassigned while not connected.
  PlayerID GetPlayerID() const;
  // The local socket's address; unassigned while there is no socket.
  PlayerID GetInternalID() const;
  uint16_t GetPlayerIndex() const;
  // The index of the own or another client's address as the server announced it, else -1.
  int GetIndexFromPlayerID(PlayerID playerId) const;
  // "a.b.c.d"; the text lives until the next call.
  const char* PlayerIDToDottedIP(PlayerID playerId) const;

  // False while not connected, and for an empty packet or one above 1 MiB.
  bool Send(RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
            char orderingChannel);
  bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
            char orderingChannel);

  // Static data: the library keeps copies; the getters give null when there is none.
  void SetStaticServerData(const char* data, int length);
  RakNet::BitStream* GetStaticServerData();
  // The unassigned address or the own one: the own data, sent to the server on connection.
  void SetStaticClientData(PlayerID playerId, const char* data, int length);
  RakNet::BitStream* GetStaticClientData(PlayerID playerId);
  void SendStaticClientDataToServer();

  RakNetStatistics* GetStatistics();
  // Pings a server without a connection, opening the socket on clientPort when there is none;
  // an answer arrives as 27.
  void PingServer(const char* host, unsigned short serverPort, unsigned short clientPort,
                  bool onlyReplyOnAcceptingConnections);

  Packet* Receive();
  void DeallocatePacket(Packet* packet);

  // Tests: the endpoint stops without a word to its peer; its clock runs skew ms off.
  void DieSilentlyForTest();
  void SetClockSkewForTest(int32_t skewMs);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};
