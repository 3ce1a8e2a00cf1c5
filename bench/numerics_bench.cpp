// Dense solvers of the numerics beside Eigen on the same matrices: the Gauss-Jordan
// inverse and solve against Eigen's partial-pivoting LU inverse, the symmetric inverse
// (Cholesky and Gauss-Jordan paths) against Eigen's LDLT inverse.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>

#include "Tarquil/numerics/MatrixDouble.h"
#include "Tarquil/numerics/SymMatrixDouble.h"

namespace {

// A well-conditioned symmetric positive definite matrix of size n.
Eigen::MatrixXd TestMatrix(int n) {
  // The sine of a sum splits into two products, so J has rank 2 at most and is no use as a test
  // matrix by itself.
  Eigen::MatrixXd J(n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) J(i, j) = std::sin(0.37 * i + 1.13 * j + 0.5);
  Eigen::MatrixXd S = J.transpose() * J / n;
  // J^T J has no negative eigenvalues, so adding 1 to the diagonal lifts each to at least 1 and
  // keeps S invertible at any n.
  S.diagonal().array() += 1.0;
  return S;
}

// Indices shift by one because element counts from 1: E(0, 0) lands in element(1, 1).
MatrixDouble ToMatrix(const Eigen::MatrixXd& E) {
  MatrixDouble M(static_cast<int>(E.rows()), static_cast<int>(E.cols()));
  for (int i = 0; i < E.rows(); ++i)
    for (int j = 0; j < E.cols(); ++j) M.element(i + 1, j + 1) = E(i, j);
  return M;
}

// Reads just the diagonal and upper triangle, so E must be symmetric; anything different below the
// diagonal would be lost.
SymMatrixDouble ToSym(const Eigen::MatrixXd& E) {
  SymMatrixDouble S(static_cast<int>(E.rows()));
  for (int i = 0; i < E.rows(); ++i)
    for (int j = i; j < E.cols(); ++j) S.element(i + 1, j + 1) = E(i, j);
  return S;
}

void BM_GaussJordan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const MatrixDouble A0 = ToMatrix(TestMatrix(n));
  MatrixDouble B0(n, 1);
  for (int i = 1; i <= n; ++i) B0.element(i, 1) = i;
  for (auto _ : state) {
    // Fresh copies give each pass the same input even though the solve works on A and B
    // themselves. The copying is part of the measured time.
    MatrixDouble A(A0), B(B0);
    benchmark::DoNotOptimize(A.gaussJordan(B));
    benchmark::ClobberMemory();
  }
}

void BM_EigenLU(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Eigen::MatrixXd A = TestMatrix(n);
  Eigen::VectorXd b(n);
  // The same right-hand side 1..n as in BM_GaussJordan.
  for (int i = 0; i < n; ++i) b(i) = i + 1;
  for (auto _ : state) {
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(A);
    // Both the inverse and the solution are computed, to match the work gaussJordan does in one
    // call.
    Eigen::MatrixXd inverse = lu.inverse();
    Eigen::VectorXd x = lu.solve(b);
    benchmark::DoNotOptimize(inverse.data());
    benchmark::DoNotOptimize(x.data());
  }
}

void BM_SymInvert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int useCholesky = static_cast<int>(state.range(1));
  const SymMatrixDouble S0 = ToSym(TestMatrix(n));
  for (auto _ : state) {
    SymMatrixDouble S(S0);
    benchmark::DoNotOptimize(S.invert(useCholesky));
    benchmark::ClobberMemory();
  }
}

void BM_EigenLDLT(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const Eigen::MatrixXd S = TestMatrix(n);
  // Built before the loop, so the timing covers the factorization and the solve but not the
  // identity.
  const Eigen::MatrixXd identity = Eigen::MatrixXd::Identity(n, n);
  for (auto _ : state) {
    Eigen::LDLT<Eigen::MatrixXd> ldlt(S);
    Eigen::MatrixXd inverse = ldlt.solve(identity);
    benchmark::DoNotOptimize(inverse.data());
  }
}

}  // namespace

BENCHMARK(BM_GaussJordan)->Arg(10)->Arg(50)->Arg(200);
BENCHMARK(BM_EigenLU)->Arg(10)->Arg(50)->Arg(200);
// The product gives six runs: each size with the Cholesky flag 1, then 0.
BENCHMARK(BM_SymInvert)->ArgNames({"n", "cholesky"})->ArgsProduct({{10, 50, 200}, {1, 0}});
BENCHMARK(BM_EigenLDLT)->Arg(10)->Arg(50)->Arg(200);

BENCHMARK_MAIN();
