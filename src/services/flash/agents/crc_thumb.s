@ CRC-32 update over [r1, r2) in half-words (Thumb, ARMv4T).
@ In:  r0 table, r1 address, r2 end (exclusive), r3 CRC register.
@ Out: r3 (not complemented). The loop runs while r1 < r2, signed.
@ Little-endian: the half-word is folded into the CRC register at once, its
@ low byte first. Big-endian: ARMv4T has no byte swap, so the two bytes are
@ loaded one by one, which keeps both forms at 19 units.
        .syntax unified
        .thumb
        .text
loop:   cmp     r1, r2
        bge     done
.ifdef BIG
        ldrb    r4, [r1]
.else
        ldrh    r4, [r1]
.endif
        eors    r3, r4
        lsls    r7, r3, #24             @ (crc & 0xFF) * 4
        lsrs    r7, r7, #22
        ldr     r7, [r0, r7]
        lsrs    r3, r3, #8
        eors    r3, r7
.ifdef BIG
        ldrb    r4, [r1, #1]
        eors    r3, r4
.endif
        lsls    r7, r3, #24
        lsrs    r7, r7, #22
        ldr     r7, [r0, r7]
        lsrs    r3, r3, #8
        eors    r3, r7
        adds    r1, #2
        b       loop
.ifndef BIG
        nop                             @ padding to the big-endian form's size
        nop
.endif
done:   b       done
agent_end:                              @ end of the agent (sections may be padded)
