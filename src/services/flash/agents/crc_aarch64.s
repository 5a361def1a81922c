// CRC-32 over a block one byte at a time, AArch64.
// In: x0 address, x1 size in bytes, x2 table (the host names them r0 to r2).
// Out: w0, the CRC register
// (not complemented); the agent starts it at 0xFFFFFFFF itself.
        .text
        mov     w3, #0xffffffff
        add     x1, x0, x1              // end
loop:   cmp     x0, x1
        b.hs    done
        ldrb    w4, [x0], #1
        eor     w4, w4, w3
        and     w4, w4, #0xff
        ldr     w4, [x2, w4, uxtw #2]
        eor     w3, w4, w3, lsr #8
        b       loop
        nop                             // padding: keeps the agent at 60 bytes
        nop
        nop
done:   mov     w0, w3
        b       .
agent_end:                              // end of the agent (sections may be padded)
