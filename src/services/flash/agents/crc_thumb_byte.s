@ CRC-32 update over [r1, r2) one byte at a time, for 8-bit flash devices
@ (Thumb, ARMv4T). In: r0 table, r1 address, r2 end (exclusive), r3 CRC
@ register. Out: r3 (not complemented). An empty range leaves r3 unchanged.
        .syntax unified
        .thumb
        .text
loop:   cmp     r1, r2
        bge     done
        ldrb    r4, [r1]
        eors    r3, r4
        lsls    r7, r3, #24
        lsrs    r7, r7, #22
        ldr     r7, [r0, r7]
        lsrs    r3, r3, #8
        eors    r3, r7
        adds    r1, #1
        b       loop
done:   b       done
agent_end:                              @ end of the agent (sections may be padded)
