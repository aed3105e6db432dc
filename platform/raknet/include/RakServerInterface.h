// The reliable-UDP server: up to its allowed players over ENet, serviced by its own network
// thread; received packets wait for Receive on the caller's thread.
#pragma once
#include <cstdint>
#include <memory>

#include "BitStream.h"
#include "RakNetStatistics.h"
#include "RakNetTypes.h"

class RakServerInterface {
 public:
  RakServerInterface();
  ~RakServerInterface();  // stops silently and joins the network thread
  RakServerInterface(const RakServerInterface&) = delete;
  RakServerInterface& operator=(const RakServerInterface&) = delete;

  // Listens on port (any address unless forceHostAddress names one). False while active or
  // when the socket cannot be had.
  bool Start(unsigned short allowedPlayers, unsigned int depreciated, int threadSleepTimer, unsigned short port,
             const char* forceHostAddress = nullptr);
  // Tells every player (they get 20), waits at most blockDuration ms, then stops.
  void Disconnect(unsigned int blockDuration, unsigned char orderingChannel = 0);
  bool IsActive() const;
  unsigned short GetAllowedPlayers() const;
  void SetAllowedPlayers(unsigned short allowedPlayers);
  bool IsActivePlayerID(PlayerID playerId) const;
  unsigned short GetConnectedPlayers() const;
  // For one player, or with the unassigned address for every player and those to come.
  void SetTimeoutTime(uint32_t timeMS, PlayerID target);
  void Kick(PlayerID playerId);
  void StartOccasionalPing();
  void StopOccasionalPing();
  bool IsOccasionalPing() const;
  // What an unconnected ping gets behind its time (cut to one datagram); null clears it.
  void SetOfflinePingResponse(const char* data, unsigned int length);

  // Addresses as dotted text, compared exactly.
  void AddToBanList(const char* ip);
  void RemoveFromBanList(const char* ip);
  void ClearBanList();
  bool IsBanned(const char* ip) const;

  int GetIndexFromPlayerID(PlayerID playerId) const;
  PlayerID GetPlayerIDFromIndex(int index) const;
  PlayerID GetInternalID() const;

  // To playerId, or with broadcast to every player but playerId (unassigned: all). False when
  // not active, for an empty packet or one above 1 MiB, or when nobody is addressed.
  bool Send(RakNet::BitStream* bitStream, PacketPriority priority, PacketReliability reliability,
            char orderingChannel, PlayerID playerId, bool broadcast);
  bool Send(const char* data, int length, PacketPriority priority, PacketReliability reliability,
            char orderingChannel, PlayerID playerId, bool broadcast);

  // The unassigned address: the server's own figures; an unknown player: null.
  RakNetStatistics* GetStatistics(PlayerID playerId);

  void SetStaticServerData(const char* data, int length);
  RakNet::BitStream* GetStaticServerData();
  void SetStaticClientData(PlayerID playerId, const char* data, int length);
  RakNet::BitStream* GetStaticClientData(PlayerID playerId);
  // Sends `to` a 33 with the static data of `changed`.
  void ChangeStaticClientData(PlayerID changed, PlayerID to);
  void SendStaticServerDataToClient(PlayerID playerId);

  Packet* Receive();
  void DeallocatePacket(Packet* packet);

  void DieSilentlyForTest();
  void SetClockSkewForTest(int32_t skewMs);

  struct Impl;

 private:
  std::unique_ptr<Impl> _impl;
};
