/*
 * Shows a host path, with code_page_437 telling how its bytes are spelled.
 */
#include "check/check_context.h"

#include "check/shown_text.h"

namespace voltally::check {

std::string CheckContext::shownPath(std::string_view host_path) const {
  return shownHostPath(host_path, code_page_437);
}

}  // namespace voltally::check
