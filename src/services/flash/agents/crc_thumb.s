@ CRC-32 update over [r1, r2) in half-words (Thumb, ARMv4T).
@ In:  r0 table, r1 address, r2 end (exclusive), r3 CRC register.
@ Out: r3 (not complemented). The loop runs while r1 < r2, signed.
@ Each half-word is read once with ldrh and its two bytes are fed in memory
@ order, the first from r7 and the second from r4; the table index is cut
@ out of (crc ^ byte) by two shifts, so the upper bits need no mask. The
@ two forms differ in two units, the load and the shift that split the
@ half-word: on a big-endian target the first byte is the high one.
        .syntax unified
        .thumb
        .text
loop:   cmp     r1, r2
        bge     done
.ifdef BIG
        ldrh    r4, [r1]
        lsrs    r7, r4, #8
.else
        ldrh    r7, [r1]
        lsrs    r4, r7, #8
.endif
        eors    r7, r3                  @ first byte
        lsls    r7, r7, #24             @ ((crc ^ byte) & 0xFF) * 4
        lsrs    r7, r7, #22
        ldr     r7, [r0, r7]
        lsrs    r3, r3, #8
        eors    r3, r7
        eors    r4, r3                  @ second byte
        lsls    r4, r4, #24
        lsrs    r4, r4, #22
        ldr     r4, [r0, r4]
        lsrs    r3, r3, #8
        eors    r3, r4
        adds    r1, #2
        b       loop
done:   b       done
agent_end:                              @ end of the agent (sections may be padded)
