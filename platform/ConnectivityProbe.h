// The connectivity probe that decides between the online and the offline path of every mail feature
// and periodic job.
#pragma once

namespace juv {

// Whether a TCP connection to the probe host (JUV_PROBE_HOST, port JUV_PROBE_PORT) opens within
// 2000 ms, the name's lookup (DnsResolver.h) included; nothing is sent. A port value that is not a number from 1 to
// 65535 gives false. Never throws and logs nothing: any failure simply means offline.
bool CheckInternetConnection() noexcept;

}  // namespace juv
