// Script binding of SocketManager: a plain class whose New gives an empty object; everything else is
// class-wide, the three callback fields included.
#include <limits>

#include "net/SocketManager.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::getter;
using script::setter;

// The object carries nothing: queues, socket and callbacks are static members, so a second New
// opens no second connection and collecting an object closes none.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<SocketManager>());
  return 1;
}

int l_setup(lua_State* L) {
  // A missing argument fails this test just as nil does, so TableRef::at is meant to see a real
  // table only.
  if (!lua_istable(L, 1)) script::argError(L, 1, "table");
  SocketManager::setup(script::TableRef::at(L, 1));
  return 0;
}

// A fraction truncates toward zero; numbers beyond 32 bits stay out of range instead of wrapping.
int l_send(lua_State* L) {
  // Read as 64 bits so that an oversized length is still recognisable: 4294967306 cut to 32 bits
  // would become 10, a valid frame length.
  int64_t n = script::check<int64_t>(L, 1);
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // Clamped, 4294967306 becomes 2147483647, which send rejects as above 257 once it has a socket
  // and a free slot. Lengths from 2 to 257 pass unchanged.
  SocketManager::send(static_cast<int32_t>(n < lo ? lo : n > hi ? hi : n));
  return 0;
}

using K = script::Kind;
// setup and send go through handwritten functions, so their script signatures are spelled out with
// typed; the null before them is the place where the callback fields put their setter. Callbacks
// may be left unset: update then skips onConnect and onDisconnect silently, while a frame without
// onRecv is logged and dropped. Calling threadRun from a script while init's thread object exists
// only logs an error.
const script::Member members[] = {
    {"getBufSend", K::Static, &adapt<&SocketManager::getBufSend>},
    {"threadRun", K::Static, &adapt<&SocketManager::threadRun>},
    {"init", K::Static, &adapt<&SocketManager::init>},
    {"setup", K::Static, &l_setup, nullptr, script::typed<void(script::TableRef)>},
    {"destroy", K::Static, &adapt<&SocketManager::destroy>},
    {"connect", K::Static, &adapt<&SocketManager::connect>},
    {"close", K::Static, &adapt<&SocketManager::close>},
    {"send", K::Static, &l_send, nullptr, script::typed<void(int64_t)>},
    {"update", K::Static, &adapt<&SocketManager::update>},
    {"onConnect", K::StaticField, &getter<&SocketManager::onConnect>, &setter<&SocketManager::onConnect>},
    {"onDisconnect", K::StaticField, &getter<&SocketManager::onDisconnect>, &setter<&SocketManager::onDisconnect>},
    {"onRecv", K::StaticField, &getter<&SocketManager::onRecv>, &setter<&SocketManager::onRecv>},
};
}  // namespace

// The length given to send counts the buffer's first byte, whose place in the slot is taken by
// length - 2: for 10, the slot starts with 8 and buffer bytes 1 to 9 follow.
const script::MemberDoc socketManagerDocs[] = {
    {"New", "An object without state; everything is on the class."},
    {"getBufSend", "The buffer a script builds its next frame in."},
    {"threadRun", "The network thread's loop; the host runs it on that thread."},
    {"init", "Starts the network thread and its queues (the host does it at boot)."},
    {"setup", "The table each received frame's bytes are written to, from key 1, before onRecv is called.", "recvTable"},
    {"destroy", "Closes the connection and lets the network thread go."},
    {"connect", "Connects to host:port on the network thread; onConnect or onDisconnect tells how it went.", "host, port"},
    {"close", "Closes the connection."},
    {"send", "Queues the first length bytes of the send buffer as a frame.", "length"},
    {"update", "Hands received frames and connection events to the callbacks (the host calls it every fixed step)."},
    {"onConnect", "Called when the connection is up."},
    {"onDisconnect", "Called when the connection failed or was lost."},
    {"onRecv", "Called for each received frame with its byte count, the bytes in the setup table."},
};

// Registration calls neither init nor connect, so binding the class starts no thread and opens no
// socket.
void bindSocketManager(lua_State* L) {
  script::registerClass(L, {.name = "SocketManager",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<SocketManager>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<SocketManager>()>,
                            .members = members,
                            .doc = "The one TCP connection to the game server, on its own thread; frames are length-prefixed, everything is class-wide.",
                            .docs = socketManagerDocs});
}
