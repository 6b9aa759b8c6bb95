# The counting loop of bench_interpreter_loop, as a plain bash script.
n=$TV_LOOP_N
m=$TV_LOOP_OUTER
j=0
while (( j < m )); do
    i=0
    while (( i < n )); do
        (( i++ ))
    done
    (( j++ ))
done
