// The game's only network transport: non-blocking IPv4 TCP sockets polled from
// the frame loop. A connection gathers small writes in a send queue that the
// socket set flushes once per frame, and hands out received bytes only as whole
// requested pieces (a message header, then its payload) or not at all.
//
// Nothing here ever blocks or throws; failures are false or null results.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class MemoryStream;
class TcpConnection;

// Base of listeners and connections: owns one descriptor (-1 when none).
class Socket {
public:
    Socket() = default;
    explicit Socket(int descriptor) : fd(descriptor) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    virtual ~Socket();

    // Gives the object up; owners never delete sockets directly.
    virtual void release();
    // Closes the descriptor (when open) and marks it as none.
    virtual void close();

    int descriptor() const { return fd; }

protected:
    int fd = -1;
};

// Listens for one peer. Construction does all the work; check isListening().
// The IPv4 addresses of the machine's interfaces that are up, in dotted form:
// the others first, the loopback ones last.
std::vector<std::string> interfaceAddresses();

class TcpListener : public Socket {
public:
    static constexpr int kBacklog = 50;
    static constexpr uint32_t kMaxBindAttempts = 3000;
    static constexpr int32_t kDefaultPort = 7023;
    static constexpr int32_t kRandomPortBase = 1024;
    static constexpr int32_t kRandomPortSpan = 48128;  // random ports 1024..49151

    // Binds to bindAddress (host byte order; 0 = every interface) on the given port,
    // or on random ports when that is 0, negative or taken. On success the listener
    // listens, *boundPort holds the port and addresses the host's IPv4 addresses in
    // dotted form (the bind address itself when it is not 0); otherwise *boundPort is
    // all ones and the listener does not listen.
    TcpListener(std::vector<std::string>* addresses, int32_t port, uint32_t* boundPort,
                uint32_t bindAddress = 0);

    // A newly accepted, connected peer, or null when none is pending (or the
    // listener does not listen).
    TcpConnection* accept();

    bool isListening() const { return listening != 0; }
    uint16_t port() const { return portNumber; }

private:
    uint32_t address = 0;     // host byte order
    uint16_t portNumber = 0;  // host byte order
    uint8_t listening = 0;
};

class TcpConnection : public Socket {
public:
    static constexpr uint32_t kSocketBufferBytes = 262144;
    // A non-urgent queue leaves once it holds more than this many bytes...
    static constexpr uint32_t kQueueFlushBytes = 499;
    // ...or this long after its oldest byte was queued.
    static constexpr uint32_t kQueueDelayMs = 250;
    // Bytes of a long message moved at a time from the socket into the receive
    // overflow, so that a message larger than the socket can hold still arrives.
    static constexpr uint32_t kOverflowChunk = 16384;
    // Most bytes one flush hands to the socket, so that a long queue costs a
    // frame no more than this.
    static constexpr uint32_t kFlushPieceBytes = 256u << 10;
    // Default cap of the send queue: a peer that lets more pile up is not reading,
    // and the connection is closed instead of growing without end.
    static constexpr uint32_t kDefaultMaxQueuedBytes = 16u << 20;

    // A client connection to address:port (host byte order), not yet connected.
    // *failed is set when the socket cannot be created or made non-blocking.
    TcpConnection(uint32_t address, int32_t port, bool* failed);
    // An accepted connection around an open descriptor (used by TcpListener).
    TcpConnection(int descriptor, uint32_t peerAddress, uint16_t peerPort);
    ~TcpConnection() override;

    // Completes a pending non-blocking connect; true once connected.
    bool connect();
    bool isConnected() const { return connected != 0; }

    // False when nothing could be accepted (length 0, not connected, fatal error).
    // Queued bytes are never overtaken; urgent sends also flush the queue.
    bool send(const void* data, uint32_t length, bool urgent);
    // Rewinds the stream, sends all of it, and empties it when clearAfter is set.
    bool sendStream(MemoryStream& stream, bool urgent, bool clearAfter);

    // Delivers exactly length bytes only when all are available (consuming nothing
    // otherwise); *complete tells whether they were delivered. False only after an
    // error that leaves the connection closed or unusable.
    bool receiveExact(void* buffer, uint32_t length, bool* complete);
    // Reads what is there, at most length bytes, into buffer; *got tells how many
    // (0 when nothing is waiting). False after an error or when the peer has closed
    // its end: the connection is then closed.
    bool receiveSome(void* buffer, uint32_t length, uint32_t* got);
    // Bytes waiting to be read (overflow included); 0 when none or not connected.
    uint32_t pendingBytes() const;
    // Looks, without reading, whether the peer has closed its end or the
    // connection failed; closes the connection then. True while it stands.
    bool checkOpen();
    // The same into a memory stream, which then holds exactly length bytes at
    // position 0 (its content is replaced only when the bytes are delivered).
    bool receiveExactInto(MemoryStream& stream, uint32_t length, bool* complete);
    bool receiveIntoStream(MemoryStream& stream, uint32_t length, bool* complete) {
        return receiveExactInto(stream, length, complete);
    }

    // Sends the queue when it is due; false after a partial send.
    bool flushSendQueue();

    // Closes now when nothing is queued; otherwise waits (in the socket set's
    // closing set) until the queue has drained or the connection failed.
    void release() override;
    void close() override;

    uint32_t peerAddress() const { return address; }
    uint16_t peerPort() const { return portNumber; }
    uint32_t queuedBytes() const { return static_cast<uint32_t>(sendQueue.size() - sendHead); }
    // Most bytes the send queue may hold; a send beyond it closes the connection.
    void setMaxQueuedBytes(uint32_t bytes) { maxQueuedBytes = bytes; }
    uint32_t maxQueued() const { return maxQueuedBytes; }
    uint32_t overflowBytes() const { return static_cast<uint32_t>(receiveOverflow.size()); }
    uint32_t receiveBufferSize() const { return receiveBufferBytes; }

private:
    void registerWithCore();
    bool queueBytes(const uint8_t* data, uint32_t length, bool urgent);
    bool receiveInto(uint8_t* buffer, uint32_t length, bool* complete);

    uint32_t address = 0;
    uint16_t portNumber = 0;
    uint8_t connected = 0;
    uint32_t receiveBufferBytes = 4096;
    uint32_t firstUnsentMs = 0;  // wall clock when the oldest queued byte was queued; 0 = now
    uint32_t maxQueuedBytes = kDefaultMaxQueuedBytes;
    // Queued bytes are sendQueue[sendHead..]: a partial send moves the head
    // instead of moving the rest of the queue.
    std::vector<uint8_t> sendQueue;
    size_t sendHead = 0;
    std::vector<uint8_t> receiveOverflow;
};

// Every live connection of the program, flushed once per frame. The core system
// embeds one; the most recently constructed set is the one new connections join.
class SocketSet {
public:
    using Clock = uint32_t (*)();

    SocketSet();
    SocketSet(const SocketSet&) = delete;
    SocketSet& operator=(const SocketSet&) = delete;
    // Deletes every connection still registered, last first.
    ~SocketSet();

    // Sends the due queues (stopping at the first partial send), rotates the
    // order, and finishes deferred closes.
    void flush();

    // The set new connections register with; null when none exists.
    static SocketSet* current();

    // Wall-clock milliseconds that time the send queues (the system clock unless
    // replaced, e.g. by a test).
    uint32_t nowMs() const;
    void setClock(Clock clock) { clockSource = clock; }
    bool hasOwnClock() const { return clockSource != nullptr; }

    size_t connectionCount() const { return connections.size(); }
    size_t closingCount() const { return closing.size(); }
    bool contains(const TcpConnection* connection) const;

private:
    friend class TcpConnection;
    void add(TcpConnection* connection);
    void remove(TcpConnection* connection);
    void addClosing(TcpConnection* connection) { closing.insert(connection); }

    std::vector<TcpConnection*> connections;
    std::set<TcpConnection*> closing;
    Clock clockSource = nullptr;
    SocketSet* previous = nullptr;
};

// The clock of the current socket set (a test may replace it), else the
// monotonic clock.
uint32_t socketNowMs();
// The same in microseconds, for the per-frame slices of message handling: a
// replaced clock gives its milliseconds times 1000, so a test that holds its
// clock still gets whole slices however slowly the machine runs.
uint64_t socketNowUs();

// Give a socket up: call its release() and clear the slot (nothing when empty).
void releaseConnection(TcpConnection*& slot);
void releaseListener(TcpListener*& slot);

// An IPv4 address in host byte order from dotted text; false when it is not one.
bool parseIpv4Address(const std::string& text, uint32_t* address);
