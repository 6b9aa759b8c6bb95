# The counting loop of bench_interpreter_loop, as a plain tclsh script.
set n $env(TV_LOOP_N)
set m $env(TV_LOOP_OUTER)
set j 0
while {$j < $m} {
    set i 0
    while {$i < $n} {
        incr i
    }
    incr j
}
