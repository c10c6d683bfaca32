/*
 * Encodes each XCP command and ECU packet as a PacketBuilder chain that starts from build(), which
 * writes the PID byte, and ends with take(). Multi-byte fields go through u16 or u32 and so follow
 * the builder's byte order, while single bytes and byte spans are copied unchanged. Reserved bytes
 * are written as explicit zeros so that later fields land at fixed offsets. Apart from that field
 * encoding, connectResponse's COMM_MODE_BASIC is the one place where the byte order changes the
 * content of a packet.
 */
#include "xcp_packets.h"

namespace vantrel_sim::xcp {

namespace {

// Bit 0 of COMM_MODE_BASIC: the byte order of every multi-byte field; bit 7:
// GET_COMM_MODE_INFO gives the optional communication modes.
constexpr std::uint8_t kCommModeMotorola = 0x01;
constexpr std::uint8_t kCommModeOptional = 0x80;

}  // namespace

// A fresh builder for each packet, so no bytes carry over between calls; it is returned with the
// PID already in byte 0.
PacketBuilder XcpPackets::build(std::uint8_t pid) const {
    PacketBuilder b(order_);
    b.u8(pid);
    return b;
}

Packet XcpPackets::connect(std::uint8_t mode) const {
    return build(kConnect).u8(mode).take();
}

Packet XcpPackets::disconnect() const {
    return build(kDisconnect).take();
}

Packet XcpPackets::getStatus() const {
    return build(kGetStatus).take();
}

Packet XcpPackets::getCommModeInfo() const {
    return build(kGetCommModeInfo).take();
}

Packet XcpPackets::getId(std::uint8_t type) const {
    return build(kGetId).u8(type).take();
}

Packet XcpPackets::setRequest(std::uint8_t mode, std::uint16_t sessionConfigId) const {
    return build(kSetRequest).u8(mode).u16(sessionConfigId).take();
}

Packet XcpPackets::getSeed(std::uint8_t mode, std::uint8_t resource) const {
    return build(kGetSeed).u8(mode).u8(resource).take();
}

// The length byte is key.size() cast to 8 bits, followed by the key bytes in their given order, so
// a 4-byte key gives a 6-byte packet.
Packet XcpPackets::unlock(std::span<const std::uint8_t> key) const {
    return build(kUnlock)
        .u8(static_cast<std::uint8_t>(key.size()))
        .bytes(key.data(), key.size())
        .take();
}

Packet XcpPackets::setMta(std::uint32_t address, std::uint8_t extension) const {
    // The two zeros put the extension at offset 3 and the 32-bit address at offsets 4 to 7, for 8
    // bytes in all.
    return build(kSetMta).u8(0).u8(0).u8(extension).u32(address).take();
}

Packet XcpPackets::upload(std::uint8_t elements) const {
    return build(kUpload).u8(elements).take();
}

Packet XcpPackets::shortUpload(std::uint8_t elements, std::uint32_t address,
                               std::uint8_t extension) const {
    // Same layout as setMta, except that offset 1 carries the element count instead of a zero.
    return build(kShortUpload).u8(elements).u8(0).u8(extension).u32(address).take();
}

Packet XcpPackets::download(std::span<const std::uint8_t> data) const {
    // Length-prefixed like unlock: a 2-byte payload makes a 4-byte packet.
    return build(kDownload)
        .u8(static_cast<std::uint8_t>(data.size()))
        .bytes(data.data(), data.size())
        .take();
}

Packet XcpPackets::setCalPage(std::uint8_t mode, std::uint8_t segment, std::uint8_t page) const {
    return build(kSetCalPage).u8(mode).u8(segment).u8(page).take();
}

Packet XcpPackets::getCalPage(std::uint8_t mode, std::uint8_t segment) const {
    return build(kGetCalPage).u8(mode).u8(segment).take();
}

Packet XcpPackets::getDaqProcessorInfo() const {
    return build(kGetDaqProcessorInfo).take();
}

Packet XcpPackets::freeDaq() const {
    return build(kFreeDaq).take();
}

Packet XcpPackets::allocDaq(std::uint16_t count) const {
    // The zero at offset 1 moves the 16-bit count to offsets 2 and 3.
    return build(kAllocDaq).u8(0).u16(count).take();
}

Packet XcpPackets::allocOdt(std::uint16_t daqList, std::uint8_t count) const {
    // As in allocDaq, a zero at offset 1 puts the DAQ list number at offsets 2 and 3.
    return build(kAllocOdt).u8(0).u16(daqList).u8(count).take();
}

Packet XcpPackets::allocOdtEntry(std::uint16_t daqList, std::uint8_t odt,
                                 std::uint8_t count) const {
    // The ODT number at offset 4 and the entry count at offset 5 follow the 16-bit list number.
    return build(kAllocOdtEntry).u8(0).u16(daqList).u8(odt).u8(count).take();
}

Packet XcpPackets::setDaqPtr(std::uint16_t daqList, std::uint8_t odt, std::uint8_t entry) const {
    // Same leading layout as allocOdtEntry, with the entry index at offset 5.
    return build(kSetDaqPtr).u8(0).u16(daqList).u8(odt).u8(entry).take();
}

Packet XcpPackets::writeDaq(std::uint8_t bitOffset, std::uint8_t size, std::uint32_t address,
                            std::uint8_t extension) const {
    // The bit offset and size come before the extension, so the address again starts at offset 4
    // and the packet is 8 bytes.
    return build(kWriteDaq).u8(bitOffset).u8(size).u8(extension).u32(address).take();
}

Packet XcpPackets::setDaqListMode(std::uint8_t mode, std::uint16_t daqList, std::uint16_t event,
                                  std::uint8_t prescaler, std::uint8_t priority) const {
    // Layout: mode at 1, list at 2 and 3, event at 4 and 5, prescaler at 6 and priority at 7,
    // filling 8 bytes.
    return build(kSetDaqListMode)
        .u8(mode)
        .u16(daqList)
        .u16(event)
        .u8(prescaler)
        .u8(priority)
        .take();
}

Packet XcpPackets::startStopDaqList(std::uint8_t mode, std::uint16_t daqList) const {
    return build(kStartStopDaqList).u8(mode).u16(daqList).take();
}

Packet XcpPackets::startStopSynch(std::uint8_t mode) const {
    return build(kStartStopSynch).u8(mode).take();
}

Packet XcpPackets::ok() const {
    return build(kPositiveResponse).take();
}

Packet XcpPackets::connectResponse(std::uint8_t resources, std::uint8_t maxCto,
                                   std::uint16_t maxDto, std::uint8_t protocolVersion,
                                   std::uint8_t transportVersion) const {
    // The optional bit is set in every case and the Motorola bit only in Motorola order, so Intel
    // gives 0x80 and Motorola gives 0x81.
    const std::uint8_t commModeBasic =
        kCommModeOptional | (order_ == ByteOrder::Motorola ? kCommModeMotorola : 0);
    // Resources at 1, COMM_MODE_BASIC at 2, MAX_CTO at 3, MAX_DTO at 4 and 5, then the two version
    // bytes, for 8 bytes in all.
    return build(kPositiveResponse)
        .u8(resources)
        .u8(commModeBasic)
        .u8(maxCto)
        .u16(maxDto)
        .u8(protocolVersion)
        .u8(transportVersion)
        .take();
}

Packet XcpPackets::statusResponse(std::uint8_t sessionStatus, std::uint8_t protection,
                                  std::uint16_t sessionConfigId) const {
    // The zero at offset 3 is reserved, which places the session configuration id at offsets 4 and
    // 5.
    return build(kPositiveResponse)
        .u8(sessionStatus)
        .u8(protection)
        .u8(0)
        .u16(sessionConfigId)
        .take();
}

Packet XcpPackets::commModeInfoResponse(std::uint8_t optional, std::uint8_t maxBs,
                                        std::uint8_t minSt, std::uint8_t queueSize,
                                        std::uint8_t driverVersion) const {
    // Zeros at offsets 1 and 3 surround the optional modes byte, and seven bytes after the PID
    // make an 8-byte packet.
    return build(kPositiveResponse)
        .u8(0)
        .u8(optional)
        .u8(0)
        .u8(maxBs)
        .u8(minSt)
        .u8(queueSize)
        .u8(driverVersion)
        .take();
}

Packet XcpPackets::idResponse(std::uint32_t length) const {
    // Mode 0 at offset 1, two reserved zeros, then the 32-bit length at offsets 4 to 7.
    return build(kPositiveResponse).u8(0).u8(0).u8(0).u32(length).take();
}

Packet XcpPackets::seedResponse(std::span<const std::uint8_t> seed) const {
    // The length byte counts only the seed bytes that follow it in this packet.
    return build(kPositiveResponse)
        .u8(static_cast<std::uint8_t>(seed.size()))
        .bytes(seed.data(), seed.size())
        .take();
}

Packet XcpPackets::unlockResponse(std::uint8_t protection) const {
    return build(kPositiveResponse).u8(protection).take();
}

Packet XcpPackets::dataResponse(std::span<const std::uint8_t> data) const {
    // The data follows the PID with no length byte, so the packet is 1 + data.size() bytes long.
    return build(kPositiveResponse).bytes(data.data(), data.size()).take();
}

Packet XcpPackets::calPageResponse(std::uint8_t page) const {
    // Two zero bytes come first, so the page number lands at offset 3.
    return build(kPositiveResponse).u8(0).u8(0).u8(page).take();
}

Packet XcpPackets::daqProcessorInfoResponse(std::uint8_t properties, std::uint16_t maxDaq,
                                            std::uint16_t maxEvent, std::uint8_t minDaq,
                                            std::uint8_t keyByte) const {
    // maxDaq at offsets 2 and 3 and maxEvent at 4 and 5 follow the byte order: 4 and 2 in Intel
    // order give 04 00 02 00.
    return build(kPositiveResponse)
        .u8(properties)
        .u16(maxDaq)
        .u16(maxEvent)
        .u8(minDaq)
        .u8(keyByte)
        .take();
}

Packet XcpPackets::startStopDaqListResponse(std::uint8_t firstPid) const {
    return build(kPositiveResponse).u8(firstPid).take();
}

Packet XcpPackets::error(std::uint8_t code) const {
    // Error and event packets carry only their code, at offset 1.
    return build(kErrorPacket).u8(code).take();
}

Packet XcpPackets::event(std::uint8_t code) const {
    return build(kEventPacket).u8(code).take();
}

}  // namespace vantrel_sim::xcp
