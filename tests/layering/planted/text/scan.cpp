#include "text/scan.h"

#include "tally/run_state.h"
