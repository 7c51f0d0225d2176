#include "protocols/protocol_table.h"
