#include "run/report_run.h"
