// Address resolution (getaddrinfo, freeaddrinfo, inet_ntop, inet_pton): the system's own.
#pragma once
#include <netdb.h>
#include "winsock2.h"

typedef struct addrinfo ADDRINFOA;
typedef struct addrinfo* PADDRINFOA;
