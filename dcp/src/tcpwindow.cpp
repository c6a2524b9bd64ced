// What the kernel knows of a TCP peer: the receive window it advertises
// (linux/tcp.h: the C library's struct tcp_info has no such field), and the
// bytes it has sent that wait to be read.
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "dcpport.h"

extern "C" int tcp_peer_window(int fd)
{
    struct tcp_info info;
    socklen_t n = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &n) != 0 ||
        n < offsetof(struct tcp_info, tcpi_snd_wnd) + sizeof info.tcpi_snd_wnd)
        return -1;
    return info.tcpi_snd_wnd > 0x7FFFFFFFu ? 0x7FFFFFFF : (int)info.tcpi_snd_wnd;
}

extern "C" int tcp_bytes_waiting(int fd)
{
    int n = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}
