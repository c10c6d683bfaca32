/*
 * vantrel: the shared trace buffer for XCP and CCP traffic.
 *
 * Every process that loads this library attaches to one shared-memory region
 * ("vantrel-mem-map-file", 262,144 bytes) holding a ring of timestamped trace
 * records, locked by the named semaphore "/vantrel-mutex". Attaching happens
 * when the library is loaded and detaching when it is unloaded; there is no
 * set-up call.
 *
 * Producers (XCP/CCP protocol drivers) call AddXcpCommand() for every packet
 * and AddComment() for free text. The viewer calls CaptureOptions(),
 * GetXcpCommand() and ClearBuffer().
 *
 * No function reports errors in words or throws. Every function that touches
 * the ring waits at most about one second for the lock and gives up after
 * that; CaptureOptions() takes no lock at all.
 *
 * The header is valid C and C++.
 */
#ifndef VANTREL_H
#define VANTREL_H

#include <stdint.h>

#if defined(VANTREL_BUILDING)
#define VANTREL_API __attribute__((visibility("default")))
#else
#define VANTREL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Record types: the kind of a trace record. */
#define VANTREL_XCP_FROM_ECU 0    /* XCP packet sent by the ECU (slave) */
#define VANTREL_XCP_FROM_MASTER 1 /* XCP packet sent by the master */
#define VANTREL_COMMENT 2         /* free text with its terminating NUL */
#define VANTREL_CCP_FROM_MASTER 3 /* CCP command receive object */
#define VANTREL_CCP_FROM_ECU 4    /* CCP return, event or data message */

/*
 * AddXcpCommand() - record one protocol packet (producer).
 * @data:   the packet, starting with its PID (CCP from the master: command code)
 * @length: number of packet bytes
 * @type:   record type, see above; other values are stored unfiltered
 *
 * The packet is stored only while capture is switched on and its capture
 * class (commands, DAQ or STIM, chosen by type and first byte) is enabled.
 * A packet of length 0 is never stored.
 *
 * @return : 0 when the packet was dropped because the ring was full (one
 *           overflow marker stands for a run of such drops);
 *           1 otherwise: stored, not wanted (capture or class off, length 0),
 *           process not attached, or the lock not taken within about 1 s.
 */
VANTREL_API int AddXcpCommand(const uint8_t* data, uint16_t length, uint8_t type);

/*
 * AddComment() - record a line of text as a comment record (producer, viewer).
 * @text: NUL-terminated string; at most its first 80 characters are stored,
 *        followed by a NUL. The caller's string is not changed.
 *
 * @return : 0 when the comment was dropped because the ring was full;
 *           1 otherwise (stored, capture off, not attached, lock not taken).
 */
VANTREL_API int AddComment(const char* text);

/*
 * ClearBuffer() - discard every unread entry and switch capture off (viewer).
 * The capture classes return to their initial values (commands on, DAQ and
 * STIM off). Does nothing when the lock is not taken within about 1 s.
 */
VANTREL_API void ClearBuffer(void);

/*
 * GetXcpCommand() - take the oldest entry from the ring (viewer).
 * @bufferSize: size of the caller's record buffer counted with a record's
 *              7 head bytes; the payload room is (bufferSize - 7) mod 65536,
 *              so 0 means 65,529 bytes
 * @data:       receives up to the payload room of payload bytes; the rest of
 *              a longer payload is consumed and discarded
 * @length:     receives the full payload length, 0 for a marker or when empty
 * @type:       receives the record type (not written for a marker)
 * @timestamp:  receives milliseconds since this process switched capture on
 *              (unsigned 32-bit difference, right across the clock's wrap)
 *
 * @return : n >= 1 when a record was taken; n is the number of entries that
 *           were waiting, this one included;
 *           -1 when an overflow marker was taken (records were lost here;
 *           timestamp and length are written);
 *           0 when the ring is empty (length set to 0), or when the process is
 *           not attached or the lock was not taken within about 1 s (nothing
 *           written).
 */
VANTREL_API int GetXcpCommand(uint16_t bufferSize, uint8_t* data, uint16_t* length, uint8_t* type,
                              uint32_t* timestamp);

/*
 * CaptureOptions() - switch capture on or off and choose the capture classes
 * (viewer). Takes no lock; the four flags change at once for all producers.
 * @on:       non-zero switches capture on
 * @commands: capture commands, responses, errors, events, service requests
 * @daq:      capture DAQ packets sent by the ECU
 * @stim:     capture STIM packets sent by the master
 *
 * @return : the value of @on when this call switched capture from off to on
 *           and so started this process's time base; 0 otherwise (also when
 *           the process is not attached).
 */
VANTREL_API uint8_t CaptureOptions(uint8_t on, uint8_t commands, uint8_t daq, uint8_t stim);

#ifdef __cplusplus
}
#endif

#endif /* VANTREL_H */
