@ Programs a flash range from a RAM buffer, 4 bytes per pass, on the STR
@ flash memory interface (Thumb, ARMv4T).
@ In:  r0 program command, r1 flash address, r2 ready bit, r4 clear-status
@      command, r5 buffer, r6 read-array command, r8 buffer end (exclusive).
@ r1 always holds the flash address of the group being programmed, so a
@ stalled run can be diagnosed from it. Stops on its last half-word.
        .syntax unified
        .thumb
        .text
loop:   cmp     r5, r8
        beq     done
        movs    r3, #0                  @ offset of the half-word in the group
half:   ldrh    r7, [r5, r3]
        strh    r0, [r1]                @ program command to the group address
        strh    r7, [r1, r3]            @ data to its own address
wait:   ldrh    r7, [r1]
        ands    r7, r2
        cmp     r7, r2
        bne     wait
        strh    r4, [r1]                @ clear status
        strh    r6, [r1]                @ back to read array
        adds    r3, #2
        cmp     r3, #4
        bne     half
        adds    r1, #4
        adds    r5, #4
        b       loop
        nop                             @ padding: keeps the agent at 46 bytes
        nop
        nop
        nop
done:   b       done
agent_end:                              @ end of the agent (sections may be padded)
