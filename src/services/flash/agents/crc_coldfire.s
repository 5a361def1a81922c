| CRC-32 update over [a1, a2) in half-words, ColdFire (ISA A).
| In: d0 CRC register, d3 0xFF, a0 table, a1 address, a2 end (exclusive).
| Out: d0 (not complemented). The loop runs while a1 < a2, unsigned.
        .text
loop:   cmpa.l  %a2, %a1
        bcc.s   done
        move.w  (%a1)+, %d1
        move.l  %d1, %d2
        lsr.l   #8, %d2                 | first byte: the high one
        eor.l   %d0, %d2
        and.l   %d3, %d2
        lsr.l   #8, %d0
        move.l  (0, %a0, %d2.l*4), %d2
        eor.l   %d2, %d0
        eor.l   %d0, %d1                | second byte: the low one
        and.l   %d3, %d1
        lsr.l   #8, %d0
        move.l  (0, %a0, %d1.l*4), %d1
        eor.l   %d1, %d0
        bra.s   loop
        nop                             | padding: keeps the agent at 44 bytes
        nop
        nop
done:   bra.s   done
agent_end:                              | end of the agent (sections may be padded)
