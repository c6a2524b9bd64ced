// The service console's TCP side: a small IPv4 stream socket wrapper and a
// text server for one client at a time.
//
// VRONetwork keeps a listening socket and the one client socket. Each step
// (execute) reads what the client sent and sends what is waiting; both
// sockets are non-blocking, so a step never waits for the client. Text that
// the client's socket does not take at once is kept and sent on the next
// steps, in order; a client that stops reading for long is dropped. While a
// client is served, a further one is told that the console is busy and
// closed.
#ifndef CONTROLLER_CONSOLE_VRONETWORK_H
#define CONTROLLER_CONSOLE_VRONETWORK_H

#include <netinet/in.h>

#include <string>

class Socket {
public:
    Socket();
    virtual ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A TCP/IPv4 stream socket with address reuse: true when both succeed.
    bool create();
    // Binds to the wildcard address and the port; false when not valid.
    bool bind(int port);
    // Binds to a dotted IPv4 address and the port.
    bool bind(const char* address, int port);
    // listen with a backlog of 7.
    bool listen();
    // Accepts into client (descriptor and peer address): true when a
    // client came.
    bool accept(Socket& client);
    // Clears (true) or sets (false) the non-blocking flag.
    void setBlocking(bool blocking);
    // Sends each text at once (no waiting to gather small ones).
    void setNoDelay();
    // One read of at most 1000 bytes into out: the count; 0 when nothing
    // waits (would block); -1 when the peer closed the connection; the
    // negated errno on other errors.
    int receive(std::string& out);
    // Sends the whole text without the broken-pipe signal; a short write is
    // continued (waiting at most a second for room). On failure prints
    // "send: %d error %d\n", closes the socket and returns false.
    bool send(const std::string& text);
    // The same for a buffer; with more, the more-data-follows flag.
    bool sendBinary(const char* data, int len, bool more);
    // As much of the buffer as the socket takes now: the count (0 when it
    // takes nothing), or -1 after a failure (printed; the socket is closed).
    long sendSome(const char* data, size_t len);
    // IPv4 client connect to a dotted address.
    bool connect(std::string host, int port);
    // Closes a valid descriptor; always true.
    bool close();
    // The peer address as dotted text.
    std::string getClientIP() const;
    // The local port (after bind), or -1.
    int localPort() const;

    bool isValid() const { return sock >= 0; }
    int descriptor() const { return sock; }

protected:
    int sock = -1;
    struct sockaddr_in addr;
};

class VRONetwork {
public:
    // Empty texts and no listener yet: connect() opens it.
    VRONetwork();
    virtual ~VRONetwork();
    VRONetwork(const VRONetwork&) = delete;
    VRONetwork& operator=(const VRONetwork&) = delete;

    // Closes the listening socket if open, then create, bind (to the
    // listening address), listen and the blocking mode, each only after the
    // previous step succeeded: whether all succeeded.
    virtual bool connect(int port, bool blocking);
    // Reads, echoes what came, sends.
    virtual int execute();
    // Reads what the client sent into the incoming text: true when bytes
    // came.
    virtual bool receive();
    // Queues the outgoing text for the client (when one is connected),
    // sends what the socket takes and clears the outgoing text; always true.
    virtual bool transmit();
    // True with a client; otherwise accepts one when it waits (sending the
    // text of ConnectionAccepted).
    virtual bool checkConnection();
    // Sends the text of ConnectionDropped and closes the client.
    virtual void dropConnection();
    virtual std::string ConnectionAccepted();
    virtual std::string ConnectionDropped();

    // The address that connect binds to (dotted IPv4; "127.0.0.1" at
    // construction).
    void setListenAddress(const std::string& address) { listenAddress = address; }
    const std::string& getListenAddress() const { return listenAddress; }
    // The port of the listening socket, or -1 when there is none.
    int listeningPort() const { return listener.localPort(); }
    bool isListening() const { return listener.isValid(); }
    bool hasClient() const { return client.isValid(); }
    // The client's descriptor (-1 without one).
    int clientDescriptor() const { return client.descriptor(); }
    // Bytes queued for the client that its socket has not taken yet.
    size_t pendingBytes() const { return unsent.size(); }

    // Text a client gets when it connects while another one is served.
    static const char* const kBusyText;
    // Most bytes kept for a client that does not read.
    static const size_t kMaxUnsent = 256 * 1024;

protected:
    // Sends what is queued, as far as the socket takes it; a client that has
    // let kMaxUnsent bytes pile up is dropped. False when the client is gone.
    bool flush();
    // Accepts every client waiting beyond the one served and refuses it
    // with kBusyText.
    void refuseWaitingClients();
    // Closes the client socket and forgets what was queued for it.
    void closeClient();

    Socket listener;
    Socket client;
    std::string outgoing;
    std::string incoming;
    std::string unsent;
    std::string listenAddress = "127.0.0.1";
};

#endif
