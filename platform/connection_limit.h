// How many TCP clients the service serves at once, redirectable for tests by TARNWATCH_MAX_CONNECTIONS.
#pragma once

// TARNWATCH_MAX_CONNECTIONS when it holds a number of at least 1, else defaultCount.
int maxClientConnections(int defaultCount);
