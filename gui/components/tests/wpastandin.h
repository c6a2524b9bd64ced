// A stand-in for the WLAN supplicant's control socket: a Unix datagram
// socket that records every command it receives (with the sender's address)
// and answers each from a script: a reply per command text, a default reply
// for the rest, a sequence of replies for one command (the last one
// repeated), and commands left without an answer once.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class WpaStandIn {
public:
    explicit WpaStandIn(const std::string &socketPath) : m_path(socketPath)
    {
        m_socket = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0)
            throw std::runtime_error("stand-in supplicant: no socket");
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        if (socketPath.size() >= sizeof addr.sun_path)
            throw std::runtime_error("stand-in supplicant: path too long");
        std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
        unlink(socketPath.c_str());
        if (bind(m_socket, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            throw std::runtime_error("stand-in supplicant: bind failed: " + socketPath);
        if (pipe2(m_wake, O_CLOEXEC) != 0)
            throw std::runtime_error("stand-in supplicant: no pipe");
        m_thread = std::thread([this] { run(); });
    }

    ~WpaStandIn()
    {
        const char stop = 'x';
        (void)!write(m_wake[1], &stop, 1);
        m_thread.join();
        ::close(m_socket);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        unlink(m_path.c_str());
    }

    WpaStandIn(const WpaStandIn &) = delete;
    WpaStandIn &operator=(const WpaStandIn &) = delete;

    // The reply to one command text (an empty reply is a datagram of no
    // bytes).
    void setReply(const std::string &command, const std::string &reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[command] = reply;
    }
    // The replies to one command in turn; the last one stays.
    void setReplies(const std::string &command, const std::vector<std::string> &replies)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sequences[command] = replies;
    }
    // One network of a scan list.
    struct Bss {
        std::string ssid;
        std::string flags;
        int qual = 0;
    };
    // The scan list as numbered "BSS <n>" records, and the empty reply
    // behind the last one.
    void setScanList(const std::vector<Bss> &networks)
    {
        for (size_t i = 0; i < networks.size(); ++i)
            setReply("BSS " + std::to_string(i),
                     "id=" + std::to_string(i) + "\nbssid=00:00:00:00:00:0" + std::to_string(i) +
                         "\nfreq=2437\nqual=" + std::to_string(networks[i].qual) + "\nflags=" + networks[i].flags +
                         "\nssid=" + networks[i].ssid + "\n");
        setReply("BSS " + std::to_string(networks.size()), "");
    }
    // The open, WPA and WEP networks of the tests.
    static std::vector<Bss> threeNetworks()
    {
        return {{"Praxis Gast", "[ESS]", 35}, {"Praxis", "[WPA2-PSK-CCMP][ESS]", 70}, {"Altbau", "[WEP][ESS]", -5}};
    }
    // The reply to every command without a reply of its own.
    void setDefaultReply(const std::string &reply)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_default = reply;
    }
    // The next time this command arrives it gets no answer.
    void answerNotOnce(const std::string &command)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_silent.insert(command);
    }

    std::vector<std::string> commands() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_commands;
    }
    // The client socket each command came from, in the same order.
    std::vector<std::string> senders() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_senders;
    }
    void clearCommands()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_commands.clear();
        m_senders.clear();
    }

private:
    void run()
    {
        for (;;) {
            pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (fds[1].revents != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;
            char buffer[4096];
            sockaddr_un from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(m_socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from),
                                       &fromLength);
            if (n < 0)
                continue;
            const std::string command(buffer, static_cast<size_t>(n));
            std::string reply;
            bool answer = true;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_commands.push_back(command);
                m_senders.push_back(fromLength > sizeof(sa_family_t) ? std::string(from.sun_path) : std::string());
                if (m_silent.erase(command) != 0) {
                    answer = false;
                } else if (auto seq = m_sequences.find(command); seq != m_sequences.end() && !seq->second.empty()) {
                    reply = seq->second.front();
                    if (seq->second.size() > 1)
                        seq->second.erase(seq->second.begin());
                } else {
                    auto it = m_replies.find(command);
                    reply = it != m_replies.end() ? it->second : m_default;
                }
            }
            if (answer)
                sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLength);
        }
    }

    std::string m_path;
    int m_socket = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_replies;
    std::map<std::string, std::vector<std::string>> m_sequences;
    std::set<std::string> m_silent;
    std::string m_default = "OK\n";
    std::vector<std::string> m_commands;
    std::vector<std::string> m_senders;
};
