/*
 * Moves bytes over IPv4 TCP through sockets that are polled instead of waited on. A connection,
 * accepted or outgoing, joins the current SocketSet when constructed and leaves the sets when
 * destroyed. Sends go straight to the socket or into a queue that SocketSet::flush() drains; exact
 * receives are measured first and gathered in an overflow buffer when the message is long. A fatal
 * socket error closes the descriptor but keeps the object, which still has to be released. The
 * sets hang on one file-wide pointer with no locking, so the calls belong on one thread.
 */
#include "net/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "core/time/clock.h"
#include "core/io/stream.h"

namespace {

// Head of the chain of live sets, linked through previous: the constructor pushes a set here and
// the destructor unlinks it.
SocketSet* currentSet = nullptr;

// Reads the flags first so that adding O_NONBLOCK keeps the ones already set.
bool makeNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Errors after which the data simply has to wait.
bool isTransientSendError(int error) {
    // The receive paths use this test too, where it means that no data has arrived yet.
    return error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS || error == EINTR;
}

// Takes both values in host byte order and swaps them here, so callers must not convert them
// beforehand.
sockaddr_in makeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

std::string dottedAddress(uint32_t address) {
    in_addr in;
    in.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &in, text, sizeof text)) return std::string();
    return text;
}

}  // namespace

uint32_t socketNowMs() {
    SocketSet* set = SocketSet::current();
    return set ? set->nowMs() : monotonicMs();
}

uint64_t socketNowUs() {
    SocketSet* set = SocketSet::current();
    // The cast comes before the multiplication: 5,000,000 ms gives 5,000,000,000 us, which no
    // longer fits in 32 bits.
    return set && set->hasOwnClock() ? uint64_t(set->nowMs()) * 1000 : monotonicMicroseconds();
}

// The result is written only on success, and a null address turns the call into a plain syntax
// check.
bool parseIpv4Address(const std::string& text, uint32_t* address) {
    in_addr in;
    if (inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
    if (address) *address = ntohl(in.s_addr);
    return true;
}

// ---------------------------------------------------------------- Socket

Socket::~Socket() { Socket::close(); }

// The object must come from new, and the caller must not touch it afterwards.
void Socket::release() { delete this; }

void Socket::close() {
    if (fd != -1) {
        ::close(fd);
        // Marking the descriptor as none makes a second close harmless; otherwise it could close
        // an unrelated file that has since been given the same number.
        fd = -1;
    }
}

// ---------------------------------------------------------------- TcpListener

std::vector<std::string> interfaceAddresses() {
    // The interfaces themselves, not the host's name: a host whose name does
    // not resolve can still be reached on its interfaces. The loopback address
    // comes last, so a peer on another machine is shown an address it can use.
    std::vector<std::string> outside, loopback;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* ia = list; ia; ia = ia->ifa_next) {
            // An interface may have no address at all, so the null test has to come before the
            // family is read.
            if (!ia->ifa_addr || ia->ifa_addr->sa_family != AF_INET || !(ia->ifa_flags & IFF_UP)) continue;
            const auto* sin = reinterpret_cast<const sockaddr_in*>(ia->ifa_addr);
            // dottedAddress() takes host order and swaps back, hence the ntohl here.
            const std::string text = dottedAddress(ntohl(sin->sin_addr.s_addr));
            std::vector<std::string>& into = (ia->ifa_flags & IFF_LOOPBACK) ? loopback : outside;
            if (!text.empty() && std::find(into.begin(), into.end(), text) == into.end()) into.push_back(text);
        }
        freeifaddrs(list);
    }
    outside.insert(outside.end(), loopback.begin(), loopback.end());
    return outside;
}


TcpListener::TcpListener(std::vector<std::string>* addresses, int32_t port, uint32_t* boundPort,
                         uint32_t bindAddress)
    : address(bindAddress) {
    // The outputs get their failure values first, so each early return below leaves them correct
    // without further work.
    if (addresses) addresses->clear();
    if (boundPort) *boundPort = 0xFFFFFFFFu;
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        fd = -1;
        return;
    }
    if (!makeNonBlocking(fd)) {
        Socket::close();
        return;
    }
    bool bound = false;
    for (uint32_t attempt = 0; attempt < kMaxBindAttempts; ++attempt) {
        int32_t candidate = port;
        // A positive port is tried once, on the first attempt; any bind failure, not just a taken
        // port, moves on to random ones. r stays below 1, so r = 0.5 gives 1024 + 24064 = 25088
        // and the largest r gives 49151.
        if (attempt > 0 || port <= 0) {
            double r = std::rand() / 2147483648.0;
            candidate = kRandomPortBase + static_cast<int32_t>(r * kRandomPortSpan);
        }
        sockaddr_in sa = makeAddress(address, static_cast<uint16_t>(candidate));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
            portNumber = static_cast<uint16_t>(candidate);
            bound = true;
            break;
        }
    }
    // A listener that cannot serve gives its socket back at once: nothing
    // stays bound to a port it will never answer on.
    if (!bound || ::listen(fd, kBacklog) != 0) {
        Socket::close();
        return;
    }

    std::vector<std::string> found;
    if (address != 0) {
        // Bound to one interface: that is the address the peer must use.
        found.push_back(dottedAddress(address));
    } else {
        found = interfaceAddresses();
    }
    // With no address to tell the peer, the listener counts as failed even though the socket was
    // already listening.
    if (found.empty()) {
        Socket::close();
        return;
    }
    // The results are published only here, after the last step that can fail.
    if (addresses) *addresses = found;
    if (boundPort) *boundPort = portNumber;
    listening = 1;
}

// Null covers both an empty backlog and a failed accept, so the caller simply polls again. The new
// connection belongs to the caller, but the current set also deletes it if it is still registered
// when that set is destroyed.
TcpConnection* TcpListener::accept() {
    if (!listening || fd == -1) return nullptr;
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    int peer = ::accept(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (peer < 0) return nullptr;
    // The object takes the descriptor before anything else can fail, so deleting it below both
    // closes the socket and removes it from the set.
    auto* connection = new TcpConnection(peer, ntohl(sa.sin_addr.s_addr), ntohs(sa.sin_port));
    if (!makeNonBlocking(peer)) {
        delete connection;
        return nullptr;
    }
    return connection;
}

// ---------------------------------------------------------------- TcpConnection

TcpConnection::TcpConnection(uint32_t peer, int32_t port, bool* failed)
    : address(peer), portNumber(static_cast<uint16_t>(port)) {
    if (failed) *failed = false;
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        fd = -1;
        if (failed) *failed = true;
    } else {
        int one = 1;
        // TCP_NODELAY stops the system from holding back small segments; gathering small writes is
        // already the send queue's work.
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0 || !makeNonBlocking(fd)) {
            Socket::close();
            if (failed) *failed = true;
        }
    }
    // A failed connection registers as well. Its descriptor is -1 and connected is 0, so flushes
    // pass over it until it is released.
    registerWithCore();
}

TcpConnection::TcpConnection(int descriptor, uint32_t peerAddress, uint16_t peerPort)
    : Socket(descriptor), address(peerAddress), portNumber(peerPort), connected(1) {
    registerWithCore();
}

TcpConnection::~TcpConnection() {
    // Searches the whole chain, not just the current set, because a newer set may have been
    // constructed since this connection joined. An entry left behind would be a dangling pointer
    // at the next flush.
    for (SocketSet* set = currentSet; set; set = set->previous) set->remove(this);
    Socket::close();
}

void TcpConnection::registerWithCore() {
    if (SocketSet* set = SocketSet::current()) set->add(this);
    if (fd == -1) return;
    int size = static_cast<int>(kSocketBufferBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int actual = 0;
    socklen_t len = sizeof actual;
    // The system may grant a different size than requested, so the real one is read back. It later
    // decides how much room the receive overflow reserves.
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &actual, &len) == 0 && actual > 0)
        receiveBufferBytes = static_cast<uint32_t>(actual);
    else
        receiveBufferBytes = 4096;
}

// Meant to be called repeatedly. The first call usually starts the handshake and returns false; a
// later one gets EISCONN once it is done. False does not tell a pending attempt from a refused
// one.
bool TcpConnection::connect() {
    if (connected) return true;
    if (fd == -1) return false;
    sockaddr_in sa = makeAddress(address, portNumber);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 || errno == EISCONN) {
        connected = 1;
        return true;
    }
    return false;
}

void TcpConnection::close() {
    // Queued bytes stay in place, but with connected at 0 flushSendQueue() ignores them and
    // release() deletes at once instead of waiting for them.
    connected = 0;
    Socket::close();
}

bool TcpConnection::send(const void* data, uint32_t length, bool urgent) {
    if (length == 0 || !connected || fd == -1) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Writing directly is allowed only with an empty queue, or the new bytes would overtake older
    // ones. A non-urgent send of 499 bytes is queued, one of 500 goes straight out.
    if ((length > kQueueFlushBytes || urgent) && queuedBytes() == 0) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        ssize_t sent = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (sent < 0) {
            int error = errno;
            if (error == EFAULT) return false;
            if (!isTransientSendError(error)) {
                close();
                return false;
            }
            // Nothing was taken, so the whole message falls through to the queue.
            sent = 0;
        }
        if (static_cast<uint32_t>(sent) == length) return true;
        // Only the unsent tail is queued: if the socket takes 1500 of 2000 bytes, the last 500
        // follow later.
        bytes += sent;
        length -= static_cast<uint32_t>(sent);
    }
    return queueBytes(bytes, length, urgent);
}

bool TcpConnection::queueBytes(const uint8_t* data, uint32_t length, bool urgent) {
    const bool wasEmpty = queuedBytes() == 0;
    // The sum is made in 64 bits so that a huge length cannot wrap below the cap. Filling the
    // queue exactly to the cap is still accepted.
    if (static_cast<uint64_t>(queuedBytes()) + length > maxQueuedBytes) {
        // The peer does not take what it is sent: give it up rather than grow.
        close();
        // Assigning a new vector frees the memory, which clear() would keep. sendHead must be
        // reset with it, since queuedBytes() subtracts it from the size.
        sendQueue = std::vector<uint8_t>();
        sendHead = 0;
        return false;
    }
    // When bytes are still waiting, the sent front is cut off only once it makes up half the
    // vector: with 1000 bytes stored, a head of 600 is dropped and 400 bytes move, while a head of
    // 300 stays. This keeps the copying small compared with what was sent.
    if (wasEmpty) {
        sendQueue.clear();
        sendHead = 0;
    } else if (sendHead > 0 && sendHead >= sendQueue.size() / 2) {
        // Drop the sent front now and then, so the vector never keeps it for long.
        sendQueue.erase(sendQueue.begin(), sendQueue.begin() + static_cast<std::ptrdiff_t>(sendHead));
        sendHead = 0;
    }
    if (sendQueue.capacity() == 0) sendQueue.reserve(static_cast<size_t>(length) * 2);
    sendQueue.insert(sendQueue.end(), data, data + length);
    if (urgent) {
        // Zero means due now, so the flush ignores the delay even for a short queue. Whatever it
        // cannot send stays queued for the next frame's flush.
        firstUnsentMs = 0;
        flushSendQueue();
        return true;
    }
    // Only the first byte into an empty queue starts the timer; restarting it on each send would
    // let a steady trickle postpone the flush.
    if (wasEmpty) {
        SocketSet* set = SocketSet::current();
        firstUnsentMs = set ? set->nowMs() : monotonicMs();
    }
    return true;
}

bool TcpConnection::sendStream(MemoryStream& stream, bool urgent, bool clearAfter) {
    stream.rewind();
    bool ok = send(stream.data(), stream.size(), urgent);
    // The stream is emptied even when the send failed, so a caller that wants to retry must pass
    // clearAfter as false.
    if (clearAfter) stream.clear();
    return ok;
}

// False means that the socket took less than it was offered, which makes SocketSet::flush() stop
// for this frame. An empty queue, a queue not yet due and an error all return true.
bool TcpConnection::flushSendQueue() {
    const uint32_t queued = queuedBytes();
    if (queued == 0 || !connected || fd == -1) return true;
    if (queued <= kQueueFlushBytes) {
        SocketSet* set = SocketSet::current();
        uint32_t now = set ? set->nowMs() : monotonicMs();
        // Unsigned difference: correct across the 32-bit wrap of the clock.
        if (firstUnsentMs != 0 && now - firstUnsentMs < kQueueDelayMs) return true;
    }
    // Once due, the queue stays due: a remainder leaves on the next flush without a new delay.
    firstUnsentMs = 0;
    // One bounded piece per flush: a long queue leaves over several frames.
    const size_t piece = std::min<size_t>(queued, kFlushPieceBytes);
    ssize_t sent = ::send(fd, sendQueue.data() + sendHead, piece, MSG_NOSIGNAL);
    if (sent < 0) {
        int error = errno;
        // After a transient error the bytes stay where they are and the next flush tries again.
        if (error != EFAULT && !isTransientSendError(error)) close();
        return true;
    }
    sendHead += static_cast<size_t>(sent);
    if (sendHead >= sendQueue.size()) {
        sendHead = 0;
        sendQueue.clear();
        // A long queue's buffer is not kept once it has drained.
        if (sendQueue.capacity() > kFlushPieceBytes) sendQueue = std::vector<uint8_t>();
        return true;
    }
    // A full piece counts as success even when more is queued, so the other connections still get
    // their turn.
    return static_cast<size_t>(sent) == piece;
}

void TcpConnection::release() {
    firstUnsentMs = 0;
    SocketSet* set = SocketSet::current();
    // A deferred connection stays registered, so SocketSet::flush() keeps sending its queue and
    // then calls release() again, until this test fails and the object is deleted. Without a set
    // nobody would do that, so it is deleted at once and its queue is lost.
    if (connected && queuedBytes() > 0 && set && set->contains(this)) {
        set->addClosing(this);
        return;
    }
    delete this;
}

// Delivers length bytes into buffer when all are there (with a null buffer only
// reports that they are ready). Long messages move into the overflow piece by
// piece, so a message larger than the socket can hold still completes.
bool TcpConnection::receiveInto(uint8_t* buffer, uint32_t length, bool* complete) {
    if (complete) *complete = false;
    if (length == 0 || !connected || fd == -1) return false;
    uint32_t have = static_cast<uint32_t>(std::min<size_t>(receiveOverflow.size(), length));
    // With 20000 bytes in the overflow and a length of 50000, have is 20000 and need is 30000.
    // When need is 0 the socket is not consulted, so a message already held here is delivered even
    // if the peer has gone.
    uint32_t need = length - have;
    int available = 0;
    if (need > 0) {
        if (ioctl(fd, FIONREAD, &available) != 0) available = 0;
        if (available <= 0) {
            // Nothing queued: tell a broken socket from one that is merely quiet.
            uint8_t probe;
            // A count of zero looks the same for a quiet and a closed connection. Peeking one byte
            // tells them apart and leaves that byte in place.
            ssize_t r = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
            if (r < 0) {
                int error = errno;
                if (error == EFAULT) return false;
                if (isTransientSendError(error)) return true;
                close();
                return false;
            }
            if (r == 0) {
                // The peer closed its end: nothing more will come.
                close();
                return false;
            }
            return true;
        }
    }
    if (static_cast<uint32_t>(available) >= need) {
        if (buffer == nullptr) {  // the caller only asked whether the bytes are ready
            if (complete) *complete = true;
            return true;
        }
        // Overflow bytes arrived before those still in the socket, so they go to the front of the
        // buffer.
        if (have) {
            std::memcpy(buffer, receiveOverflow.data(), have);
            receiveOverflow.erase(receiveOverflow.begin(), receiveOverflow.begin() + have);
            // Large messages are rare: their buffer is not kept after use.
            if (receiveOverflow.empty()) receiveOverflow = std::vector<uint8_t>();
        }
        uint32_t got = 0;
        // One recv may return fewer bytes than asked, so it repeats until the message is whole.
        while (got < need) {
            ssize_t r = ::recv(fd, buffer + have + got, need - got, 0);
            if (r > 0) {
                got += static_cast<uint32_t>(r);
                continue;
            }
            if (r < 0 && errno == EINTR) continue;
            // The bytes were announced as queued; losing them breaks the framing.
            close();
            return false;
        }
        if (complete) *complete = true;
        return true;
    }
    // Here available is below need, so the move cannot take bytes of the next message. If 300000
    // bytes are needed and 262144 are waiting, those move over, which reopens the socket's buffer
    // for the remaining 37856. Smaller amounts stay in the socket.
    if (static_cast<uint32_t>(available) >= kOverflowChunk) {
        size_t old = receiveOverflow.size();
        if (receiveOverflow.capacity() == 0) receiveOverflow.reserve(static_cast<size_t>(receiveBufferBytes) * 3);
        receiveOverflow.resize(old + static_cast<size_t>(available));
        ssize_t r = ::recv(fd, receiveOverflow.data() + old, static_cast<size_t>(available), 0);
        if (r < 0) {
            receiveOverflow.resize(old);
            int error = errno;
            if (isTransientSendError(error)) return true;
            close();
            return false;
        }
        // Trims the vector to what really arrived, so no filler bytes are mistaken for data.
        receiveOverflow.resize(old + static_cast<size_t>(r));
    }
    return true;
}

bool TcpConnection::receiveExact(void* buffer, uint32_t length, bool* complete) {
    bool done = false;
    // A null buffer makes this a readiness test: done may be true although nothing was consumed.
    bool ok = receiveInto(static_cast<uint8_t*>(buffer), length, &done);
    if (complete) *complete = done;
    return ok;
}

bool TcpConnection::receiveSome(void* buffer, uint32_t length, uint32_t* got) {
    if (got) *got = 0;
    if (!connected || fd == -1) return false;
    // Must come before the recv, which returns 0 for a zero length and would be taken for a closed
    // peer.
    if (length == 0) return true;
    auto* out = static_cast<uint8_t*>(buffer);
    uint32_t have = 0;
    if (!receiveOverflow.empty()) {
        have = static_cast<uint32_t>(std::min<size_t>(receiveOverflow.size(), length));
        std::memcpy(out, receiveOverflow.data(), have);
        receiveOverflow.erase(receiveOverflow.begin(), receiveOverflow.begin() + have);
        if (receiveOverflow.empty()) receiveOverflow = std::vector<uint8_t>();
        if (got) *got = have;
        if (have == length) return true;
    }
    for (;;) {
        ssize_t r = ::recv(fd, out + have, length - have, MSG_DONTWAIT);
        if (r > 0) {
            if (got) *got = have + static_cast<uint32_t>(r);
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && isTransientSendError(errno)) return true;
        // 0: the peer closed its end; below 0: the connection failed.
        close();
        // Bytes already copied from the overflow are still reported as a success; the next call
        // returns false.
        return have > 0;
    }
}

bool TcpConnection::checkOpen() {
    if (!connected || fd == -1) return false;
    // Unread overflow counts as open, because closing now would make those bytes unreachable.
    if (!receiveOverflow.empty()) return true;
    uint8_t probe;
    ssize_t r = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) return true;
    if (r < 0 && (isTransientSendError(errno) || errno == EFAULT)) return true;
    close();
    return false;
}

uint32_t TcpConnection::pendingBytes() const {
    if (!connected || fd == -1) return 0;
    int available = 0;
    // If the query fails, the overflow alone is counted.
    if (ioctl(fd, FIONREAD, &available) != 0 || available < 0) available = 0;
    return static_cast<uint32_t>(receiveOverflow.size()) + static_cast<uint32_t>(available);
}

bool TcpConnection::receiveExactInto(MemoryStream& stream, uint32_t length, bool* complete) {
    if (complete) *complete = false;
    bool ready = false;
    // First ask whether the bytes are there, so the stream is only replaced when
    // they are delivered.
    if (!receiveInto(nullptr, length, &ready)) return false;
    // Not ready is no error: the stream is untouched, though the call may have moved part of a
    // long message into the overflow.
    if (!ready) return true;
    uint8_t* target = stream.prepareWrite(length, false);
    bool done = false;
    bool ok = receiveInto(target, length, &done);
    if (complete) *complete = done;
    return ok;
}

// ---------------------------------------------------------------- SocketSet

SocketSet::SocketSet() : previous(currentSet) { currentSet = this; }

// Each deleted connection removes itself from the vector by walking the chain, so this set must
// stay linked until the loop is done. Pointers to these connections held elsewhere are dead
// afterwards.
SocketSet::~SocketSet() {
    while (!connections.empty()) delete connections.back();
    closing.clear();
    if (currentSet == this) {
        currentSet = previous;
    } else {
        // Sets may be destroyed in any order: if C points to B and B to A, destroying B makes C
        // point to A.
        for (SocketSet* s = currentSet; s; s = s->previous)
            if (s->previous == this) s->previous = previous;
    }
}

SocketSet* SocketSet::current() { return currentSet; }

uint32_t SocketSet::nowMs() const { return clockSource ? clockSource() : monotonicMs(); }

// Compares addresses without following the pointer.
bool SocketSet::contains(const TcpConnection* connection) const {
    return std::find(connections.begin(), connections.end(), connection) != connections.end();
}

void SocketSet::add(TcpConnection* connection) {
    if (!contains(connection)) connections.push_back(connection);
}

void SocketSet::remove(TcpConnection* connection) {
    auto it = std::find(connections.begin(), connections.end(), connection);
    if (it != connections.end()) connections.erase(it);
    // A deleted connection must leave this set too, or the next flush would call release() on it.
    closing.erase(connection);
}

void SocketSet::flush() {
    for (size_t i = 0; i < connections.size(); ++i)
        if (!connections[i]->flushSendQueue()) break;
    // Moves the first connection to the end, so A B C becomes B C A. As a partial send ends the
    // loop above, a slow connection kept in front would otherwise hold up the ones behind it.
    if (connections.size() >= 2) std::rotate(connections.begin(), connections.begin() + 1, connections.end());
    if (!closing.empty()) {
        // Works on a copy, because release() may delete the connection, which erases it from
        // closing during the loop.
        std::vector<TcpConnection*> copy(closing.begin(), closing.end());
        for (TcpConnection* c : copy) c->release();
    }
}

void releaseConnection(TcpConnection*& slot) {
    if (slot) {
        TcpConnection* c = slot;
        // The slot is cleared before the release, so it does not point to a deleted object. The
        // connection itself may live on until its queue has drained.
        slot = nullptr;
        c->release();
    }
}

void releaseListener(TcpListener*& slot) {
    if (slot) {
        TcpListener* l = slot;
        slot = nullptr;
        // Unlike a connection, a listener has nothing to drain and is deleted immediately.
        l->release();
    }
}
