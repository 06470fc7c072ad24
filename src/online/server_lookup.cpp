#include "server_lookup.h"
