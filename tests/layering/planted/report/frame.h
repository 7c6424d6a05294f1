#pragma once
#include "platform/terminal.h"
#include "testing/memory_terminal.h"
