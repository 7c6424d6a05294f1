#include <sys/stat.h>
#include <unistd.h>

#include "text/run_error.h"
