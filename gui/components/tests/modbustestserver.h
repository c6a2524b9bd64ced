// A Modbus TCP server for the tests, built on libmodbus: it serves holding
// registers on a loopback port with libmodbus's own request handling, and
// the property functions 100 to 103 through its raw requests. The iterator
// in the registers 8002 and 8003 gives the indices of `order` one after the
// other, then 65535 (or starts again when `cycle` is set); writing it
// starts the walk anew. Every request is recorded as it arrived.
#pragma once

#ifdef HAVE_LIBMODBUS

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <modbus/modbus.h>

#include <QByteArray>
#include <QList>

class ModbusTestServer {
public:
    struct Property {
        std::string name;
        std::string meta;
        std::string type;
        std::string value;
        // Whether the answers end with a zero byte.
        bool zeroEnded = true;
    };
    // Runs for each request before the default handling, in the server's
    // thread; true when it has answered (or chosen not to).
    using Hook = std::function<bool(const QByteArray &request, modbus_t *ctx, int socket)>;

    static constexpr int Registers = 8010;
    static constexpr int Iterator = 8002;

    ModbusTestServer()
    {
        m_ctx = modbus_new_tcp("127.0.0.1", 0);
        m_listen = modbus_tcp_listen(m_ctx, 1);
        sockaddr_in address{};
        socklen_t length = sizeof address;
        if (m_listen >= 0 && getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            m_port = ntohs(address.sin_port);
        mapping = modbus_mapping_new(0, 0, Registers, 0);
    }

    ~ModbusTestServer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
            if (m_listen >= 0)
                ::shutdown(m_listen, SHUT_RDWR);
            if (m_client >= 0)
                ::shutdown(m_client, SHUT_RDWR);
            m_condition.notify_all();
        }
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
        modbus_mapping_free(mapping);
        modbus_free(m_ctx);
    }

    quint16 port() const { return m_port; }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }

    QList<QByteArray> requests() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // The requests of one function code.
    QList<QByteArray> requests(int function) const
    {
        QList<QByteArray> found;
        for (const QByteArray &request : requests()) {
            if (request.size() > 7 && quint8(request.at(7)) == function)
                found.append(request);
        }
        return found;
    }

    // Waits until `count` requests have arrived.
    bool waitForRequests(int count, int timeoutMs = 5000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_condition.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return m_requests.size() >= count; });
    }

    // Blocks a hook until the test releases it (or the server stops).
    void holdUntilReleased()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_condition.wait(lock, [this] { return m_released || m_stopping; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_condition.notify_all();
    }

    // Set before start().
    std::vector<Property> properties;
    std::vector<int> order;
    bool cycle = false;
    Hook hook;
    modbus_mapping_t *mapping = nullptr;

private:
    void run()
    {
        for (;;) {
            int listen = m_listen;
            const int client = modbus_tcp_accept(m_ctx, &listen);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (client < 0 || m_stopping) {
                    if (client >= 0)
                        ::close(client);
                    return;
                }
                m_client = client;
            }
            serve(client);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_client = -1;
            modbus_close(m_ctx);
        }
    }

    void serve(int client)
    {
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            const int rc = modbus_receive(m_ctx, query);
            if (rc < 0)
                return;
            if (rc < 8)
                continue;
            QByteArray request(reinterpret_cast<const char *>(query), rc);
            const int function = query[7];
            // libmodbus knows no length for the user-defined functions: the
            // rest of the frame follows from its length field.
            if (function >= 100 && function <= 103) {
                const int rest = ((query[4] << 8) | query[5]) - 2;
                if (rest > 0) {
                    QByteArray payload(rest, '\0');
                    if (::recv(client, payload.data(), size_t(rest), MSG_WAITALL) != rest)
                        return;
                    request.append(payload);
                }
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.append(request);
                m_condition.notify_all();
            }
            if (hook && hook(request, m_ctx, client))
                continue;
            answer(request, query, rc);
        }
    }

    void answer(const QByteArray &request, const uint8_t *query, int length)
    {
        const int function = quint8(request.at(7));
        const int address = request.size() >= 10 ? (quint8(request.at(8)) << 8) | quint8(request.at(9)) : -1;
        if (function >= 100 && function <= 103) {
            const int index = request.size() >= 10 ? (quint8(request.at(8)) | (quint8(request.at(9)) << 8)) / 2 : -1;
            std::vector<uint8_t> raw{uint8_t(request.at(6)), uint8_t(function)};
            if (index >= 0 && index < int(properties.size())) {
                const Property &p = properties[size_t(index)];
                const std::string &text = function == 100   ? p.name
                                          : function == 101 ? p.meta
                                          : function == 102 ? p.type
                                                            : p.value;
                raw.insert(raw.end(), text.begin(), text.end());
                if (p.zeroEnded)
                    raw.push_back(0);
            }
            modbus_send_raw_request(m_ctx, raw.data(), int(raw.size()));
            return;
        }
        if (function == MODBUS_FC_READ_HOLDING_REGISTERS && address == Iterator) {
            int next = 0xFFFF;
            if (m_position < order.size())
                next = order[m_position++];
            if (cycle && m_position >= order.size())
                m_position = 0;
            mapping->tab_registers[Iterator] = uint16_t(next);
            mapping->tab_registers[Iterator + 1] = 0;
        }
        modbus_reply(m_ctx, query, length, mapping);
        if (function == MODBUS_FC_WRITE_MULTIPLE_REGISTERS && address == Iterator)
            m_position = 0;
    }

    modbus_t *m_ctx = nullptr;
    int m_listen = -1;
    int m_client = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    QList<QByteArray> m_requests;
    bool m_stopping = false;
    bool m_released = false;
    size_t m_position = 0;
};

#endif
