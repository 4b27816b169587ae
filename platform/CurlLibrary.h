// libcurl, set up once for the whole process before its first transfer, with memory functions of ours
// over the C heap that wipe every block before it goes back: nothing libcurl held (a password, the
// credentials made of it, a command that carried them) stays behind in freed memory.
#pragma once

namespace juv {

// Whether libcurl is set up; the set-up is made, or found failed, on the first call.
bool CurlReady();

}  // namespace juv
