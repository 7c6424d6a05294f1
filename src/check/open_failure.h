// Why a file of the board did not open: the host path tried and what lay
// there, or the MS-DOS naming rule the name breaks, and where the file may
// lie instead. The check explains every failed open of the configuration,
// the list file and the listings with it.
#pragma once

#include <string>
#include <string_view>

#include "check/check_context.h"
#include "text/run_error.h"

namespace voltally::check {

struct OpenFailure {
  OpenFailure(std::string why_text, std::string elsewhere_text = "")  // NOLINT: from a text
      : why(std::move(why_text)), elsewhere(std::move(elsewhere_text)) {}

  // What became of the open, what follows from it, where else to look.
  std::string told(std::string_view consequence) const {
    return why + ", so " + std::string(consequence) + elsewhere;
  }

  std::string why;            // "there is no file /srv/board/DIR3"
  std::string elsewhere;      // "; /srv/board holds dir3.txt", or nothing
  bool device = false;        // the report would read a device there
  bool endless = false;       // a device whose data never ends (/dev/zero)
  bool keyboard = false;      // KYBD:, which `why` tells whole
  bool missing_file = false;  // nothing lies at the path, in a folder that is there
};

// `name` raised `signal` when it was opened under the stage channel just now
// (context.files still tells what became of that open).
OpenFailure whyNotOpened(CheckContext& context, std::string_view name, const RunError& signal);

// ", a link to TARGET" for a symbolic link at `path`, with ", which does not
// exist" where nothing lies where it leads; nothing for any other entry.
std::string linkSaid(CheckContext& context, const std::string& path);

// The host path of `components` below `folder`, each found in its own
// spelling or in any letter case, when it leads to a file; nothing otherwise.
std::optional<std::string> fileBelow(CheckContext& context, std::string folder,
                                     const std::vector<std::string>& components);

}  // namespace voltally::check
