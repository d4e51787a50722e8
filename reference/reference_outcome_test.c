/* The outcome test written plainly on the C library: fscanf with the record format, printf, rand,
 * log and sqrt. It is the oracle of the differential tests and the baseline of the benchmarks, so
 * it stays as simple as the analysis itself; it takes only well-formed files.
 *
 * usage: reference_outcome_test PATH */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define RECORD_FORMAT "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n"

static const float alpha = 0.001f;
static const float delta = 0.01f;

static double prop(int n, double ratio) {
    int trials = (int)sqrt(log(2.0 / delta) * (50.0 / alpha));
    int counted = 0;
    fflush(stdout);
    for (int t = 0; t < trials; t++) {
        int good = 0, bad = 0;
        for (int i = 0; i < n; i++) {
            int r = rand() % 3;
            if (r == 0)
                good++;
            if (r == 2)
                bad++;
        }
        if (bad >= 1 && (double)good / (double)bad >= ratio)
            counted++;
    }
    return (double)counted / (double)trials;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: reference_outcome_test PATH\n");
        return 2;
    }
    static const int scales[5] = {2, 4, 8, 16, 32};
    int total[5] = {0}, good[5] = {0}, bad[5] = {0}, id[5] = {0};
    printf("Opening file:%s\nPlease wait...\n", argv[1]);
    FILE* in = fopen(argv[1], "r");
    if (in == NULL) {
        printf("Problem: stopping\n");
        exit(-1);
    }
    int v[7];
    float loss1, loss2, third;
    while (fscanf(in, RECORD_FORMAT, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &loss1,
                  &loss2, &third) == 10) {
        for (int s = 0; s < 5; s++) {
            if (v[4] != scales[s])
                continue;
            total[s]++;
            if (loss1 < loss2)
                bad[s]++;
            else if (loss1 > loss2)
                good[s]++;
            else
                id[s]++;
        }
    }
    for (int s = 0; s < 5; s++) {
        double ratio = (double)good[s] / (double)bad[s];
        double fraction = prop(total[s], ratio);
        printf(
            "%d: Good:%d (=%4.4g %%) // Bad:%d (=%4.4g %%) // Id:%d (=%4.4g %%)\n -> Theoretical "
            "fraction of prop. (G/B) at least as favorable (with H0=observed config. drawn at "
            "random):%g\n\n",
            scales[s], good[s], (double)(100 * good[s]) / (double)total[s], bad[s],
            (double)(100 * bad[s]) / (double)total[s], id[s],
            (double)(100 * id[s]) / (double)total[s], fraction);
    }
    fclose(in);
    return 0;
}
