/*
 * Builds each CCP message by starting a PacketBuilder in the connection's byte order, appending
 * the fields and padding to the 8-byte message length. Master commands go through command, which
 * stamps them with the next counter and keeps it in last_. ECU replies go through reply, which
 * echoes last_, so a reply must be built after the command it answers. Multi-byte fields follow
 * the builder's byte order, except the station address.
 */
#include "ccp_packets.h"

namespace vantrel_sim::ccp {

namespace {

Packet finish(PacketBuilder& b) {
    // The message is padded with zeros up to 8 bytes, so a CONNECT to 0x0200 with counter 5
    // becomes 01 05 00 02 00 00 00 00.
    return b.padTo(kMessageLength).take();
}

// The station address is sent low byte first whatever the ECU's byte order.
PacketBuilder& station(PacketBuilder& b, std::uint16_t address) {
    // Two single bytes are used rather than u16, so the builder's byte order cannot swap them:
    // 0x0200 goes out as 00 02.
    return b.u8(static_cast<std::uint8_t>(address)).u8(static_cast<std::uint8_t>(address >> 8));
}

}  // namespace

PacketBuilder CcpPackets::command(std::uint8_t code) {
    // next_ is 8 bits wide and wraps. With firstCounter 0xFF, the first command carries 0xFF and
    // the second carries 0x00.
    last_ = next_++;
    PacketBuilder b(order_);
    b.u8(code).u8(last_);
    return b;
}

PacketBuilder CcpPackets::reply(std::uint8_t returnCode) const {
    PacketBuilder b(order_);
    b.u8(kReturnMessage).u8(returnCode).u8(last_);
    return b;
}

Packet CcpPackets::connect(std::uint16_t address) {
    PacketBuilder b = command(kConnect);
    station(b, address);
    return finish(b);
}

Packet CcpPackets::getCcpVersion(std::uint8_t major, std::uint8_t minor) {
    PacketBuilder b = command(kGetCcpVersion);
    b.u8(major).u8(minor);
    return finish(b);
}

Packet CcpPackets::exchangeId(std::span<const std::uint8_t, 6> masterId) {
    PacketBuilder b = command(kExchangeId);
    b.bytes(masterId.data(), masterId.size());
    return finish(b);
}

Packet CcpPackets::getSeed(std::uint8_t resource) {
    PacketBuilder b = command(kGetSeed);
    b.u8(resource);
    return finish(b);
}

Packet CcpPackets::unlock(std::span<const std::uint8_t> key) {
    PacketBuilder b = command(kUnlock);
    // At most six key bytes fit after the code and counter, and longer keys are cut.
    b.bytes(key.data(), key.size() < 6 ? key.size() : 6);
    return finish(b);
}

Packet CcpPackets::setMta(std::uint8_t mta, std::uint8_t extension, std::uint32_t address) {
    PacketBuilder b = command(kSetMta);
    b.u8(mta).u8(extension).u32(address);
    return finish(b);
}

Packet CcpPackets::dnload(std::span<const std::uint8_t> data) {
    // The size byte plus five data bytes fill the six parameter bytes. At most five bytes are
    // sent, and the size byte tells how many.
    const std::size_t n = data.size() < 5 ? data.size() : 5;
    PacketBuilder b = command(kDnload);
    b.u8(static_cast<std::uint8_t>(n)).bytes(data.data(), n);
    return finish(b);
}

Packet CcpPackets::upload(std::uint8_t size) {
    PacketBuilder b = command(kUpload);
    b.u8(size);
    return finish(b);
}

Packet CcpPackets::getDaqSize(std::uint8_t daqList, std::uint32_t canId) {
    PacketBuilder b = command(kGetDaqSize);
    // The zero byte sits between the list number and the CAN identifier, and the identifier is
    // written in the connection's byte order.
    b.u8(daqList).u8(0).u32(canId);
    return finish(b);
}

Packet CcpPackets::setDaqPtr(std::uint8_t daqList, std::uint8_t odt, std::uint8_t element) {
    PacketBuilder b = command(kSetDaqPtr);
    b.u8(daqList).u8(odt).u8(element);
    return finish(b);
}

Packet CcpPackets::writeDaq(std::uint8_t size, std::uint8_t extension, std::uint32_t address) {
    PacketBuilder b = command(kWriteDaq);
    b.u8(size).u8(extension).u32(address);
    return finish(b);
}

Packet CcpPackets::startStop(std::uint8_t mode, std::uint8_t daqList, std::uint8_t lastOdt,
                             std::uint8_t event, std::uint16_t prescaler) {
    PacketBuilder b = command(kStartStop);
    b.u8(mode).u8(daqList).u8(lastOdt).u8(event).u16(prescaler);
    return finish(b);
}

Packet CcpPackets::startStopAll(std::uint8_t mode) {
    PacketBuilder b = command(kStartStopAll);
    b.u8(mode);
    return finish(b);
}

Packet CcpPackets::disconnect(std::uint8_t mode, std::uint16_t address) {
    PacketBuilder b = command(kDisconnect);
    b.u8(mode).u8(0);
    station(b, address);
    return finish(b);
}

Packet CcpPackets::ok() const {
    PacketBuilder b = reply(0);
    return finish(b);
}

Packet CcpPackets::okWith(std::span<const std::uint8_t> data) const {
    PacketBuilder b = reply(0);
    // A reply carries only five data bytes after 0xFF, the return code and the counter, so any
    // more are dropped.
    b.bytes(data.data(), data.size() < 5 ? data.size() : 5);
    return finish(b);
}

Packet CcpPackets::exchangeIdReply(std::uint8_t idLength, std::uint8_t dataType,
                                   std::uint8_t available, std::uint8_t protection) const {
    PacketBuilder b = reply(0);
    b.u8(idLength).u8(dataType).u8(available).u8(protection);
    return finish(b);
}

Packet CcpPackets::seedReply(bool protectedResource, std::span<const std::uint8_t, 4> seed) const {
    PacketBuilder b = reply(0);
    b.u8(protectedResource ? 1 : 0).bytes(seed.data(), seed.size());
    return finish(b);
}

Packet CcpPackets::mtaReply(std::uint8_t extension, std::uint32_t address) const {
    PacketBuilder b = reply(0);
    b.u8(extension).u32(address);
    return finish(b);
}

Packet CcpPackets::daqSizeReply(std::uint8_t odtCount, std::uint8_t firstPid) const {
    PacketBuilder b = reply(0);
    b.u8(odtCount).u8(firstPid);
    return finish(b);
}

Packet CcpPackets::errorReply(std::uint8_t code) const {
    // The error code takes the place of the 0 of a positive reply. No data follows, and padding
    // fills the rest.
    PacketBuilder b = reply(code);
    return finish(b);
}

}  // namespace vantrel_sim::ccp
