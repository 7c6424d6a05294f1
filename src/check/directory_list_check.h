// The check of the host's directory list file: read and cut by the directory
// list stage itself, which tells the check what it took for each record's
// check byte; the file's own bytes then say why a record moved or the list
// was rejected. checkBoard() calls it after the configuration.
#pragma once

#include "check/check_context.h"

namespace voltally::check {

// Reads the list file as the report does, leaving the directory table in the
// run state. False when no table came of it: the report then shows the
// list's message line and no directory.
bool checkDirectoryList(CheckContext& context);

}  // namespace voltally::check
