// Commands of the account session: login, logout, session.
#pragma once

#include "cli/cli_context.h"

namespace qitong::cli {

// login ACCOUNT [--remember]: the password comes from a prompt without echo when stdin is a
// terminal, otherwise from the first line of stdin. On success the login is stored as the login
// window stores it ("记住密码", "账号", "密码", "ck"); without --remember the session is kept
// for the user's login session only (KeepRuntimeSession).
int RunLogin(CliContext& ctx);

// logout: ends the saved session at the service, empties "ck" and drops the kept session.
int RunLogout(CliContext& ctx);

// session: checks the saved session with the service, as start-up does; a rejected session is
// forgotten ("ck" emptied).
int RunSession(CliContext& ctx);

}  // namespace qitong::cli
