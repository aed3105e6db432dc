#include "AIAgentSeagull.h"

// Out of line: the agent's type information lives in this library alone.
AIAgentSeagull::~AIAgentSeagull() = default;
