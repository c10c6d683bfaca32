// The CCP side of the simulation: a CAN ECU at station address 0x0200 whose
// DAQ resource is protected by seed and key, measured through DAQ list 1
// (four ODTs from PID 0x04, two of them used) on event channel 1.
#include <array>
#include <cstdint>
#include <string_view>

#include "ccp_packets.h"
#include "seed_key.h"
#include "session.h"

namespace vantrel_sim {

namespace {

using namespace ccp;

constexpr std::uint16_t kStation = 0x0200;
constexpr std::uint8_t kVersionMajor = 2;
constexpr std::uint8_t kVersionMinor = 1;
constexpr std::array<std::uint8_t, 6> kMasterId = {0x56, 0x53, 0x49, 0x4D, 0x00, 0x01};

// EXCHANGE_ID leaves MTA0 on the ECU's ID, which the master then uploads.
constexpr std::string_view kSlaveId = "SIM1";
constexpr std::uint8_t kIdDataType = 0x00;  // ASCII
constexpr std::uint8_t kAvailable = kResourceCal | kResourceDaq;
constexpr std::uint8_t kProtected = kResourceDaq;
constexpr std::uint8_t kErrAccessLocked = 0x35;

constexpr Seed kDaqSeed = {0x12, 0xA4, 0x6E, 0xD0};

// A calibration parameter: the fan switch-on temperature in 0.1 degC.
constexpr std::uint32_t kFanOnAddress = 0x00012000;
constexpr std::uint16_t kFanOnBefore = 950;
constexpr std::uint16_t kFanOnAfter = 980;

constexpr std::uint8_t kDaqList = 1;
constexpr std::uint32_t kDtoCanId = 0x00000301;
constexpr std::uint8_t kOdtsInList = 4;
constexpr std::uint8_t kFirstPid = 0x04;
constexpr std::uint8_t kEventChannel = 1;

constexpr std::array<Signal, 4> kOdt0 = {{
    {"BatteryVoltage", 0x00011000, 2, 11500, 14200, 7, 1},
    {"OilTemperature", 0x00011002, 1, 80, 120, 1, 10},
    {"Gear", 0x00011003, 1, 1, 6, 1, 50},
    {"EngineTorque", 0x00011004, 2, 0, 350, 2, 1},
}};
constexpr std::array<Signal, 2> kOdt1 = {{
    {"CycleCounter", 0x00011010, 4, 0, 0xFFFFFFFF, 1, 1},
    {"KnockLevel", 0x00011014, 1, 0, 40, 1, 1},
}};
constexpr std::array<Odt, 2> kOdts = {Odt{kOdt0}, Odt{kOdt1}};

std::array<std::uint8_t, 2> fanOnBytes(const CcpPackets& c, std::uint16_t value) {
    PacketBuilder b(c.byteOrder());
    const Packet p = b.u16(value).take();
    return {p[0], p[1]};
}

// Every command is one statement and its answer the next: the answer must
// be built after the command, whose counter it echoes.
class CcpScript {
  public:
    explicit CcpScript(ByteOrder order) : c(order) {}

    void comment(std::string_view text) { script_.comment(std::string(text)); }
    void master(Packet p) { script_.packet(VANTREL_CCP_FROM_MASTER, std::move(p)); }
    void ecu(Packet p) { script_.packet(VANTREL_CCP_FROM_ECU, std::move(p)); }
    std::vector<Step> take() { return script_.take(); }

    CcpPackets c;

  private:
    Script script_;
};

void connect(CcpScript& s) {
    CcpPackets& c = s.c;
    s.comment("CCP: connect to station 0x0200 and exchange IDs");
    s.master(c.connect(kStation));
    s.ecu(c.ok());
    s.master(c.getCcpVersion(kVersionMajor, kVersionMinor));
    s.ecu(c.okWith(std::array<std::uint8_t, 2>{kVersionMajor, kVersionMinor}));
    s.master(c.exchangeId(kMasterId));
    s.ecu(c.exchangeIdReply(static_cast<std::uint8_t>(kSlaveId.size()), kIdDataType, kAvailable,
                            kProtected));
    const auto* id = reinterpret_cast<const std::uint8_t*>(kSlaveId.data());
    s.master(c.upload(static_cast<std::uint8_t>(kSlaveId.size())));
    s.ecu(c.okWith({id, kSlaveId.size()}));
}

void unlock(CcpScript& s) {
    CcpPackets& c = s.c;
    s.comment("CCP: DAQ is locked; unlock it by seed and key");
    s.master(c.getDaqSize(kDaqList, kDtoCanId));
    s.ecu(c.errorReply(kErrAccessLocked));
    s.master(c.getSeed(kResourceDaq));
    s.ecu(c.seedReply(true, kDaqSeed));
    s.master(c.unlock(computeKey(kDaqSeed)));
    s.ecu(c.okWith(std::array<std::uint8_t, 1>{kAvailable}));
}

void calibrate(CcpScript& s) {
    CcpPackets& c = s.c;
    s.comment("CCP: calibrate the fan switch-on temperature");
    s.master(c.setMta(0, 0, kFanOnAddress));
    s.ecu(c.ok());
    s.master(c.upload(2));
    s.ecu(c.okWith(fanOnBytes(c, kFanOnBefore)));
    s.master(c.setMta(0, 0, kFanOnAddress));
    s.ecu(c.ok());
    s.master(c.dnload(fanOnBytes(c, kFanOnAfter)));
    s.ecu(c.mtaReply(0, kFanOnAddress + 2));
}

void setUpDaq(CcpScript& s) {
    CcpPackets& c = s.c;
    s.comment("CCP: set up DAQ list 1, two ODTs on event channel 1");
    s.master(c.getDaqSize(kDaqList, kDtoCanId));
    s.ecu(c.daqSizeReply(kOdtsInList, kFirstPid));
    // CCP needs SET_DAQ_PTR before every WRITE_DAQ.
    for (std::size_t odt = 0; odt < kOdts.size(); ++odt) {
        for (std::size_t entry = 0; entry < kOdts[odt].size(); ++entry) {
            const Signal& sig = kOdts[odt][entry];
            s.master(c.setDaqPtr(kDaqList, static_cast<std::uint8_t>(odt),
                                 static_cast<std::uint8_t>(entry)));
            s.ecu(c.ok());
            s.master(c.writeDaq(sig.size, 0, sig.address));
            s.ecu(c.ok());
        }
    }
    s.master(c.startStop(kDaqPrepare, kDaqList, static_cast<std::uint8_t>(kOdts.size() - 1),
                         kEventChannel, 1));
    s.ecu(c.ok());
    s.master(c.startStopAll(kStartAll));
    s.ecu(c.ok());
    s.comment("CCP: DAQ running");
}

void disconnect(CcpScript& s) {
    CcpPackets& c = s.c;
    s.comment("CCP: stop DAQ and disconnect");
    s.master(c.startStopAll(kStopAll));
    s.ecu(c.ok());
    s.master(c.disconnect(kEndOfSession, kStation));
    s.ecu(c.ok());
}

}  // namespace

Session ccpSession(ByteOrder order) {
    // One script for the whole connection, so the command counter runs on
    // from the set-up into the tear-down.
    CcpScript s(order);
    connect(s);
    unlock(s);
    calibrate(s);
    setUpDaq(s);
    std::vector<Step> setup = s.take();
    disconnect(s);
    return Session{std::move(setup),
                   DaqLayout{VANTREL_CCP_FROM_ECU, order, kFirstPid, kOdts, kMessageLength},
                   s.take()};
}

}  // namespace vantrel_sim
