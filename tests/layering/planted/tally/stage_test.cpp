#include <unistd.h>

#include "run/command_line.h"
#include "testing/memory_terminal.h"
