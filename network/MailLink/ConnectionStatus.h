// Status of a mail connection, as the connection reports it to its receivers.
#pragma once

enum ConnectionStatus : int {
  MailSent = 2,
  Connected = 1,
  ConnectionClosed = 0,
  ConnectingFailed = -1,
  GreetingFailed = -2,
  AuthenticationFailed = -3,
  SendingMailFailed = -4,
};
