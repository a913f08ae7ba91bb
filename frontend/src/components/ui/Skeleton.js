import { styled } from './styled.js'

export const Skeleton = styled('Skeleton', 'div', 'animate-pulse rounded-md bg-muted')
