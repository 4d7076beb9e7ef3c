// What a failed host lookup says: the socket library's error texts and the four-line failure
// texts that take the place of a lookup's result.
#pragma once

#include <string>

namespace txw {

// The lookup error number: 11000 plus the library's h_errno (11001 host not found, ...).
inline constexpr int kHostErrorBase = 11000;

// The socket library's description of an error number, "Unknown" for numbers it does not
// describe. Registers "modWinSock-fncGetWinSockErrorDescription" while it runs.
std::string fncGetWinSockErrorDescription(int number);

// "Error  Looking up Host by name" (two blanks), "Error Code: <n>", "Error Description: <text>",
// each line ending CR LF.
std::string byNameFailureText(int number);
// The same with the first line "Error Looking up Host by address".
std::string byAddressFailureText(int number);

}  // namespace txw
