// The help of each batch command: its usage, what it does, its options and exit statuses.
#pragma once

#include <string>
#include <string_view>

namespace mv5::front {

// The MODE of a command that has a help here (E, D, C or I), or ' ' for any other word.
char help_command(std::string_view word);
// The help text of the command MODE; for ' ', the whole usage.
std::string command_help(char MODE);

}  // namespace mv5::front
