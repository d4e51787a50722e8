/* The level ranking written plainly on the C library: fscanf with the record format, printf, log
 * and sqrt. It is the oracle of the differential tests and the baseline of the benchmarks, so it
 * stays as simple as the analysis itself; it takes only well-formed files.
 *
 * usage: reference_level_rank FIELD LEVELS NAME PATH...
 *   FIELD is the position of the level field among the seven integers (3, 4 or 7). */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#define RECORD_FORMAT "%d\t %d\t %d\t %d\t %d\t %d\t %d\t =>\t  %f  %f\t %f\n"

int main(int argc, char** argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: reference_level_rank FIELD LEVELS NAME PATH...\n");
        return 2;
    }
    int field = atoi(argv[1]) - 1;
    int levels = atoi(argv[2]);
    const char* name = argv[3];
    int* total = calloc((size_t)levels, sizeof *total);
    int* good = calloc((size_t)levels, sizeof *good);
    double* share = malloc((size_t)levels * sizeof *share);
    int* rank = malloc((size_t)levels * sizeof *rank);
    int count = 0;
    float delta = 0.01f;
    for (int f = 4; f < argc; ++f) {
        printf("Opening file:%s\nPlease wait...\n", argv[f]);
        FILE* in = fopen(argv[f], "r");
        if (in == NULL) {
            printf("Problem: stopping\n");
            exit(-1);
        }
        int v[7];
        float loss1, loss2, third;
        while (fscanf(in, RECORD_FORMAT, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &loss1,
                      &loss2, &third) == 10) {
            if (v[4] != 2 && v[4] != 4 && v[4] != 8 && v[4] != 16 && v[4] != 32) {
                printf("Problem: stopping\n");
                exit(-1);
            }
            count++;
            total[v[field]]++;
            if (loss1 > loss2)
                good[v[field]]++;
        }
        fclose(in);
    }
    for (int i = 0; i < levels; i++) {
        share[i] = total[i] <= 0 ? 10000.0 : (double)good[i] / (double)total[i];
        rank[i] = i;
    }
    for (int i = 0; i < levels - 1; i++)
        for (int j = i + 1; j < levels; j++)
            if (share[j] > share[i]) {
                double s = share[i];
                int r = rank[i];
                share[i] = share[j];
                rank[i] = rank[j];
                share[j] = s;
                rank[j] = r;
            }
    double r = 1.0 / (2.0 * count);
    double half = sqrt(log(2.0 / delta) * r);
    printf("Statistics of variable [%s] \n", name);
    printf("I have used a total of %d values\n", count);
    printf("Order of values:\n");
    for (int p = 0; p < levels; p++)
        printf("Pos %d: [%d ; %4.4g]\n", p + 1, rank[p], share[p] * 100.0);
    printf("Confidence interval bound (delta = %4.4g %%) ::-->> ", delta * 100.0);
    printf("%4.4g %%\n", half * 100.0);
    free(total);
    free(good);
    free(share);
    free(rank);
    return 0;
}
