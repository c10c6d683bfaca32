// The XCP side of the simulation: an ECU reachable over a CAN-sized transport
// (8-byte CTOs and DTOs), protected for calibration and DAQ by seed and key,
// measured through one dynamic DAQ list of two ODTs on event channel 0.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "seed_key.h"
#include "session.h"
#include "xcp_packets.h"

namespace vantrel_sim {

namespace {

using namespace xcp;

// Besides bounding the transport, MAX_CTO limits each UPLOAD answer in identify() to 8 - 1 = 7
// data bytes.
constexpr std::uint8_t kMaxCto = 8;
constexpr std::uint16_t kMaxDto = 8;
constexpr std::uint8_t kProtocolVersion = 1;
constexpr std::uint8_t kTransportVersion = 1;
// CONNECT offers calibration, DAQ and programming, but GET_STATUS later reports only calibration
// and DAQ as protected.
constexpr std::uint8_t kResources = kResourceCalPag | kResourceDaq | kResourcePgm;

// The identification of type "A2L file name without path and extension".
constexpr std::string_view kA2lName = "SIM_ENGINE_ECU";

// Fixed seeds, together with the deterministic computeKey, make the GET_SEED answers and UNLOCK
// keys the same in every run.
constexpr Seed kCalSeed = {0x3A, 0x91, 0x5C, 0xE2};
constexpr Seed kDaqSeed = {0x7F, 0x04, 0xB8, 0x26};

// A calibration parameter: the idle speed set point in rpm.
constexpr std::uint32_t kIdleSpeedAddress = 0x40002000;
// Read before and written after the calibration; as 16-bit values they pass through idleSpeedBytes
// into the session's byte order.
constexpr std::uint16_t kIdleSpeedBefore = 850;
constexpr std::uint16_t kIdleSpeedAfter = 900;

// SET_CAL_PAGE mode: ECU and XCP access, all segments; GET_CAL_PAGE: ECU access.
constexpr std::uint8_t kCalPageAllModes = 0x83;
constexpr std::uint8_t kCalPageEcuAccess = 0x01;
constexpr std::uint8_t kWorkingPage = 1;
constexpr std::uint8_t kStoreCalRequest = 0x01;

constexpr std::uint16_t kDaqList = 0;
constexpr std::uint16_t kEventChannel = 0;
constexpr std::uint8_t kFirstPid = 0x00;
constexpr std::uint8_t kBitOffsetNone = 0xFF;
// GET_DAQ_PROCESSOR_INFO: dynamic configuration, prescaler supported; the
// identification field is the absolute ODT number.
constexpr std::uint8_t kDaqProperties = 0x03;
constexpr std::uint8_t kDaqKeyByte = 0x00;

constexpr std::array<Signal, 4> kOdt0 = {{
    {"EngineSpeed", 0x40001000, 2, 800, 6000, 37, 1},
    {"VehicleSpeed", 0x40001002, 2, 0, 2200, 5, 1},
    {"ThrottlePosition", 0x40001004, 1, 0, 100, 1, 1},
    {"CoolantTemperature", 0x40001005, 1, 70, 105, 1, 20},
}};
constexpr std::array<Signal, 2> kOdt1 = {{
    {"SampleCounter", 0x40001010, 4, 0, 0xFFFFFFFF, 1, 1},
    {"Lambda", 0x40001014, 2, 900, 1100, 3, 1},
}};
// These ODTs drive the ALLOC_ODT_ENTRY counts, the WRITE_DAQ entries and the DaqLayout, so a
// signal added here shows up in all three.
constexpr std::array<Odt, 2> kOdts = {Odt{kOdt0}, Odt{kOdt1}};

// Encodes rpm with a builder in the same byte order, so 900 (0x0384) becomes 84 03 in Intel order
// and 03 84 in Motorola order.
std::array<std::uint8_t, 2> idleSpeedBytes(const XcpPackets& x, std::uint16_t rpm) {
    PacketBuilder b(x.byteOrder());
    const Packet p = b.u16(rpm).take();
    return {p[0], p[1]};
}

// Tags each packet with the XCP record type for its sender; exchange() always records the command
// before its response.
class XcpScript {
  public:
    explicit XcpScript(ByteOrder order) : x(order) {}

    void comment(std::string_view text) { script_.comment(std::string(text)); }
    void master(Packet p) { script_.packet(VANTREL_XCP_FROM_MASTER, std::move(p)); }
    void ecu(Packet p) { script_.packet(VANTREL_XCP_FROM_ECU, std::move(p)); }
    void exchange(Packet command, Packet response) {
        master(std::move(command));
        ecu(std::move(response));
    }
    std::vector<Step> take() { return script_.take(); }

    // Public, so that the step functions can build packets in the session's byte order through
    // s.x.
    const XcpPackets x;

  private:
    Script script_;
};

void connect(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: connect");
    s.exchange(x.connect(0), x.connectResponse(kResources, kMaxCto, kMaxDto, kProtocolVersion,
                                               kTransportVersion));
    // GET_STATUS reports calibration and DAQ as protected, and unlock() then clears both.
    s.exchange(x.getStatus(), x.statusResponse(0x00, kResourceCalPag | kResourceDaq, 0x0000));
    s.exchange(x.getCommModeInfo(), x.commModeInfoResponse(0x00, 0, 0, 0, 0x10));
}

void identify(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: read the ECU's identification");
    s.exchange(x.getId(kIdA2lNameWithoutPath),
               x.idResponse(static_cast<std::uint32_t>(kA2lName.size())));
    // Each UPLOAD answer carries at most MAX_CTO - 1 bytes.
    const auto* name = reinterpret_cast<const std::uint8_t*>(kA2lName.data());
    // kA2lName has 14 characters, so the loop sends two UPLOADs of 7 bytes each.
    for (std::size_t done = 0; done < kA2lName.size();) {
        const std::size_t n = std::min<std::size_t>(kMaxCto - 1, kA2lName.size() - done);
        // The span is the next slice of the name, and the ECU sends it back unchanged.
        s.exchange(x.upload(static_cast<std::uint8_t>(n)), x.dataResponse({name + done, n}));
        done += n;
    }
}

void unlock(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: calibration is locked; unlock it and DAQ by seed and key");
    // The first SET_CAL_PAGE fails with ACCESS_LOCKED to show the lock, and calibrate() repeats it
    // after the unlock.
    s.exchange(x.setCalPage(kCalPageAllModes, 0, kWorkingPage), x.error(kErrAccessLocked));
    s.exchange(x.getSeed(0, kResourceCalPag), x.seedResponse(kCalSeed));
    // The protection byte in the UNLOCK answer: once calibration is unlocked only DAQ stays
    // protected, and after the DAQ unlock nothing does.
    s.exchange(x.unlock(computeKey(kCalSeed)), x.unlockResponse(kResourceDaq));
    s.exchange(x.getSeed(0, kResourceDaq), x.seedResponse(kDaqSeed));
    s.exchange(x.unlock(computeKey(kDaqSeed)), x.unlockResponse(0x00));
}

void calibrate(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: calibrate the idle speed on the working page");
    s.exchange(x.setCalPage(kCalPageAllModes, 0, kWorkingPage), x.ok());
    s.exchange(x.getCalPage(kCalPageEcuAccess, 0), x.calPageResponse(kWorkingPage));
    // SET_MTA comes before each transfer because UPLOAD advances the MTA, so DOWNLOAD needs the
    // pointer set back to the parameter's address.
    s.exchange(x.setMta(kIdleSpeedAddress, 0), x.ok());
    s.exchange(x.upload(2), x.dataResponse(idleSpeedBytes(x, kIdleSpeedBefore)));
    s.exchange(x.setMta(kIdleSpeedAddress, 0), x.ok());
    s.exchange(x.download(idleSpeedBytes(x, kIdleSpeedAfter)), x.ok());
    // SHORT_UPLOAD reads the value back by its address and shows the new 900 rpm without another
    // SET_MTA.
    s.exchange(x.shortUpload(2, kIdleSpeedAddress, 0),
               x.dataResponse(idleSpeedBytes(x, kIdleSpeedAfter)));
    s.exchange(x.setRequest(kStoreCalRequest, 0x0000), x.ok());
    // The ECU reports the stored calibration in an event packet that no command precedes.
    s.ecu(x.event(kEvStoreCal));
}

void setUpDaq(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: set up DAQ list 0, two ODTs on event channel 0");
    // Announces at most 4 DAQ lists and 2 event channels, with a MIN_DAQ of 0.
    s.exchange(x.getDaqProcessorInfo(),
               x.daqProcessorInfoResponse(kDaqProperties, 4, 2, 0, kDaqKeyByte));
    // FREE_DAQ clears any earlier dynamic configuration before the allocation runs in its required
    // order: lists first, then ODTs, then entries.
    s.exchange(x.freeDaq(), x.ok());
    s.exchange(x.allocDaq(1), x.ok());
    s.exchange(x.allocOdt(kDaqList, static_cast<std::uint8_t>(kOdts.size())), x.ok());
    for (std::size_t odt = 0; odt < kOdts.size(); ++odt) {
        s.exchange(x.allocOdtEntry(kDaqList, static_cast<std::uint8_t>(odt),
                                   static_cast<std::uint8_t>(kOdts[odt].size())),
                   x.ok());
    }
    // SET_DAQ_PTR once per ODT: every WRITE_DAQ moves the pointer to the next entry.
    for (std::size_t odt = 0; odt < kOdts.size(); ++odt) {
        s.exchange(x.setDaqPtr(kDaqList, static_cast<std::uint8_t>(odt), 0), x.ok());
        for (const Signal& sig : kOdts[odt]) {
            s.exchange(x.writeDaq(kBitOffsetNone, sig.size, sig.address, 0), x.ok());
        }
    }
    // Mode 0 with prescaler 1 samples on every event of channel 0, at priority 0.
    s.exchange(x.setDaqListMode(0x00, kDaqList, kEventChannel, 1, 0), x.ok());
    // The first PID returned here is also the kFirstPid of the DaqLayout, so the DAQ packets are
    // numbered from it.
    s.exchange(x.startStopDaqList(kDaqListSelect, kDaqList), x.startStopDaqListResponse(kFirstPid));
    s.exchange(x.startStopSynch(kSynchStartSelected), x.ok());
    s.comment("XCP: DAQ running");
}

void disconnect(XcpScript& s) {
    const XcpPackets& x = s.x;
    s.comment("XCP: stop DAQ and disconnect");
    // Every DAQ list is stopped before DISCONNECT.
    s.exchange(x.startStopSynch(kSynchStopAll), x.ok());
    s.exchange(x.disconnect(), x.ok());
}

}  // namespace

// The set-up and tear-down scripts are built separately so that the simulator can play the DAQ
// traffic between them.
Session xcpSession(ByteOrder order) {
    XcpScript setup(order);
    connect(setup);
    identify(setup);
    unlock(setup);
    calibrate(setup);
    setUpDaq(setup);

    XcpScript teardown(order);
    disconnect(teardown);

    // The layout shares kFirstPid, kOdts and the byte order with the set-up script, so the DAQ
    // packets match the configured list.
    return Session{setup.take(), DaqLayout{VANTREL_XCP_FROM_ECU, order, kFirstPid, kOdts, 0},
                   teardown.take()};
}

}  // namespace vantrel_sim
